#pragma once
// Test doubles of the device agent's platform services. They answer at once (on the calling
// thread), so a command run on the test's thread completes without draining the main queue.
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "base/MainQueue.h"
#include "device/DeviceServices.h"
#include "platform/Accessibility.h"
#include "platform/BundleInfo.h"
#include "platform/Clipboard.h"
#include "platform/Dialogs.h"
#include "platform/HttpTransport.h"
#include "platform/ImageDecoder.h"
#include "platform/Notifier.h"
#include "platform/OwnerPrompt.h"
#include "platform/Preferences.h"
#include "platform/ProcessRunner.h"
#include "platform/SecretStore.h"
#include "platform/WebAuthSession.h"
#include "platform/WindowServer.h"
#include "platform/Workspace.h"

namespace zuroru {

namespace fakes {

class FakeClipboard : public platform::Clipboard {
  public:
    void requestText(std::function<void(std::optional<std::string>)> done) override {
        ++reads;
        done(text);
    }
    void setText(const std::string& t) override {
        ++writes;
        text = t;
    }
    std::optional<std::string> text;
    int reads = 0, writes = 0;
};

class FakeWorkspace : public platform::Workspace {
  public:
    std::optional<platform::RunningApp> frontmostApplication() override { return frontmost; }
    bool openURL(const std::string& url) override {
        opened.push_back(url);
        return openSucceeds;
    }
    std::optional<platform::RunningApp> frontmost;
    std::vector<std::string> opened;
    bool openSucceeds = true;
};

class FakeWindowServer : public platform::WindowServer {
  public:
    std::vector<platform::WindowEntry> onScreenWindows() override { return windows; }
    std::vector<platform::WindowEntry> windows;  // front to back
};

class FakeAccessibility : public platform::Accessibility {
  public:
    bool isTrusted() override { return trusted; }
    std::optional<std::string> focusedWindowTitle(int64_t pid) override {
        auto it = titles.find(pid);
        if (it == titles.end()) return std::nullopt;
        return it->second;
    }
    bool trusted = false;
    std::map<int64_t, std::string> titles;
};

// Answers every question with `reply` at once, or keeps it open when `reply` is absent.
class FakeOwnerPrompt : public platform::OwnerPrompt {
  public:
    struct Asked {
        std::string question;
        double timeout;
    };
    void ask(const std::string& question, double timeout,
             std::function<void(const platform::OwnerReply&)> done) override {
        asked.push_back({question, timeout});
        if (reply)
            done(*reply);
        else
            open.push_back(std::move(done));
    }
    std::optional<platform::OwnerReply> reply;
    std::vector<Asked> asked;
    std::vector<std::function<void(const platform::OwnerReply&)>> open;
};

// Runs `handler` for each call (from any thread) and records the call.
class FakeProcessRunner : public platform::ProcessRunner {
  public:
    struct Call {
        std::string path;
        std::vector<std::string> arguments;
        double timeout;
    };
    using Handler = std::function<platform::ProcessResult(const Call&)>;
    platform::ProcessResult run(const std::string& path, const std::vector<std::string>& args,
                                double timeout, std::stop_token) override {
        Call call{path, args, timeout};
        Handler h;
        {
            std::lock_guard lock(mutex);
            calls.push_back(call);
            h = handler;
        }
        return h ? h(call) : platform::ProcessResult{-1, "", path + ": No such file or directory"};
    }
    std::vector<Call> recorded() {
        std::lock_guard lock(mutex);
        return calls;
    }
    std::mutex mutex;
    Handler handler;
    std::vector<Call> calls;
};

class FakeImageDecoder : public platform::ImageDecoder {
  public:
    std::optional<platform::PixelSize> decodedSize(std::string_view) override { return size; }
    std::optional<platform::PixelSize> size;
};

struct FakeDevice {
    // The device agent's services: these doubles and the given rest.
    DeviceServices services(base::MainQueue& mainQueue, base::Clock& clock,
                            platform::Preferences& preferences, VeskState& state,
                            platform::Notifier& notifier, const std::string& displayName) {
        return {mainQueue, clock,     preferences,  state,         notifier,
                clipboard, workspace, windowServer, accessibility, ownerPrompt,
                processes, images,    displayName};
    }

    FakeClipboard clipboard;
    FakeWorkspace workspace;
    FakeWindowServer windowServer;
    FakeAccessibility accessibility;
    FakeOwnerPrompt ownerPrompt;
    FakeProcessRunner processes;
    FakeImageDecoder images;
};

}  // namespace fakes

}  // namespace zuroru
