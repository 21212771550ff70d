#pragma once
// The device agent: registers this computer with the signed-in account, long-polls the service
// for commands, runs each on its own background task behind the allow-acting switch and the
// file guard, records every action in the action log, and posts the results back.
//
// The loop and the commands never run on the main thread; every step that touches the user
// interface (clipboard, notifications, the workspace, the owner question, the action log and
// the status line) hops to it.
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Task.h"
#include "device/Outcome.h"

namespace zuroru {

class DeviceAgent : public std::enable_shared_from_this<DeviceAgent> {
  public:
    static inline const std::vector<std::string> capabilities = {
        "notify",    "shortcut", "shortcuts", "clipboard_get", "clipboard_set",
        "frontmost", "open_url", "read_file", "screenshot",    "ask"};

    static constexpr double registrationTimeout = 30, pollTimeout = 50, resultTimeout = 90;
    static constexpr double reRegisterAfter = 600, signedOutPause = 20, resultRetryPause = 3;
    static constexpr double firstBackOff = 5, maxBackOff = 120;
    // An empty poll answer that came back sooner than this is followed by a pause this long.
    static constexpr double minEmptyPoll = 1;
    static constexpr double askTimeout = 180;
    static constexpr int resultAttempts = 3;

    // The process-wide agent (never destroyed).
    static DeviceAgent& shared();
    static std::shared_ptr<DeviceAgent> make();  // own instances for tests

    // start() does nothing until the composition root enables it, so that a start-up sequence
    // run under unit tests never starts a real loop.
    void setStartEnabled(bool enabled) { startEnabled_ = enabled; }
    // Starts the loop once, on its own background task. Main thread.
    void start();
    bool started() const { return task_.running(); }
    // Ends the loop and waits for it (the application calls it on its way out, before the
    // services the loop uses go away). Commands already running finish on their own.
    void stop();

    // The loop; returns when `stop` is requested.
    void loop(std::stop_token stop);
    // POST /device/register; throws what VeskAPI::call throws.
    void registerDevice(const std::string& deviceID, std::stop_token stop = {});
    // Publishes the status line (queued to the main thread, in order).
    void status(const std::string& text);
    // Posts one result object, with the retries of transient failures.
    void postResult(const nlohmann::json& result, std::stop_token stop = {});

    // How each command's task is started (by default a detached thread); tests run it inline.
    using Spawner = std::function<void(std::function<void()>)>;
    void setSpawnerForTesting(Spawner spawner) { spawn_ = std::move(spawner); }

    // The stored device identity, made on first use: "mac-" + 12 characters of a fresh UUID.
    static std::string deviceID();
    static std::string appVersion();
    // The computer's user-visible name: the pretty host name, else the host name.
    static std::string computerName();

    // ---- Commands ----
    // Runs one command object through the gate and the dispatcher; returns the result object.
    static nlohmann::json execute(const nlohmann::json& command);
    static std::string describe(const std::string& kind, const nlohmann::json& args);
    static Outcome run(const std::string& kind, const nlohmann::json& args);
    static Outcome frontmost();
    static std::string actingOffMessage();

    // ---- Files ----
    static Outcome readFile(const nlohmann::json& args);
    // Why `path` may not be read, or absent when it may.
    static std::optional<std::string> refusal(const std::string& path);
    static std::optional<std::string> refusal(const std::string& path,
                                              const std::vector<std::string>& deniedPrefixes);
    // The denied places for a home folder, this application's configuration and data folders.
    static std::vector<std::string> deniedPrefixesFor(const std::string& home,
                                                      const std::string& appConfigDir,
                                                      const std::string& appDataDir);
    static const std::vector<std::string>& deniedPrefixes();  // built once on the real folders
    static const std::vector<std::string> deniedNames;
    static const std::vector<std::string> deniedExtensions;
    // Text when the bytes are UTF-8 without zero bytes (up to three cut bytes at the end are
    // dropped); absent when they look binary.
    static std::optional<std::string> decodeText(std::string_view bytes);
    static constexpr size_t maxReadBytes = 1048576, maxListedNames = 500, binaryScanBytes = 8000;

    // ---- Tools ----
    static Outcome screenshot();
    static Outcome shortcuts();
    static Outcome shortcut(const nlohmann::json& args);
    // The Shortcuts runner installed beside the application's executable.
    static std::string shortcutsTool();
    static constexpr const char* captureTool = "/usr/bin/import";
    static constexpr const char* convertTool = "/usr/bin/convert";
    static constexpr double captureTimeout = 30, convertTimeout = 30;
    static constexpr double listTimeout = 60, shortcutTimeout = 300;
    static constexpr size_t maxShortcutAttachment = 1048576;

    // ---- Owner question ----
    static Outcome askOwner(const std::string& question, double timeout);

  private:
    base::Task task_;
    bool startEnabled_ = false;
    Spawner spawn_;
};

}  // namespace zuroru
