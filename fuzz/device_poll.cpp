// The device agent over any answer to its poll: one turn of its loop against a service double
// that answers the poll with the input's body, then the commands it delivered run on the
// agent's own workers and post their results. The first byte sets the allow switch (bit 0), how
// the service takes results (bits 1-2: accepts them, fails an id's first try, refuses them, cannot
// be reached) and how the owner answers a question (bits 3-4); the rest is the poll's body.
// The commands run on doubles of the desktop, and read_file on a home folder made for the run
// that holds secrets in denied places and links to them from an open one.
//
// Invariants: each delivered command (an object of a "commands" array of objects) gets exactly
// one result per delivery, retried only for a failure worth retrying; a result is the command's
// id, "ok", text output and, when not ok, a readable error; a malformed command gets an error
// result; with the allow switch off every result is the refusal and nothing touches the
// desktop; no result that succeeded carries a secret of the home folder, whatever the path.
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <random>

#include "FuzzCheck.h"
#include "ServeMain.h"
#include "base/Base64.h"
#include "base/Url.h"
#include "base/Utf8.h"
#include "device/DeviceAgent.h"
#include "fakes/FakeServer.h"
#include "support/LogCapture.h"

using namespace zuroru;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

enum class ResultAnswer { accept, failOnce, refuse, unreachable };

std::string randomWord() {
    std::random_device random;
    std::string word;
    for (int i = 0; i < 24; ++i) word += "abcdefghijklmnopqrstuvwxyz"[random() % 26];
    return word;
}

// A home folder with secrets where the guard denies reading, an open folder beside them with
// links into them, and the secrets as words no input can know: one inside the secret files,
// one in the name of a file inside a denied folder (seen only by listing it).
struct Home {
    Home() {
        char pattern[] = "/tmp/zuroru-fuzz-home-XXXXXX";
        root = mkdtemp(pattern);
        FUZZ_CHECK(!root.empty());
        home = root / "home";
        write(home / ".ssh/id_ed25519", "-----BEGIN KEY-----\n" + secret + "\n");
        write(home / ".ssh" / ("known-" + secretName), secret);
        write(home / ".gnupg/private-keys-v1.d/key", secret);
        write(home / ".local/share/keyrings/login.keyring", secret);
        write(home / "notes/server.pem", secret);
        write(home / "notes/.env", "TOKEN=" + secret);
        write(home / "notes/plan.txt", "meeting at noon\n");
        write(home / "notes/photo.bin", std::string("\x89PNG\r\n\x1a\n\0\0\xff", 12));
        fs::create_symlink("../.ssh/id_ed25519", home / "notes/to-key");
        fs::create_symlink("../.ssh", home / "notes/to-ssh");
        fs::create_symlink(home / ".gnupg", home / "notes/to-gnupg");
        fs::create_symlink("to-key", home / "notes/to-link");
        // Read by glib on first use: the agent's "~" and deny list are this home's.
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
    }
    ~Home() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    void write(const fs::path& path, const std::string& text) const {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    bool tells(const std::string& text) const {
        return text.find(secret) != std::string::npos || text.find(secretName) != std::string::npos;
    }

    const std::string secret = randomWord(), secretName = randomWord();
    fs::path root, home;
};

// The agent on doubles, made once per run (its workers stay for the next input).
struct Agent {
    Agent() {
        fake.bundle.values = {{"VeskBaseURL", "https://vesk.test"},
                              {"CFBundleDisplayName", "Vesk Test"},
                              {"CFBundleShortVersionString", "1.4"},
                              {"CFBundleVersion", "27"},
                              {"CFBundleIdentifier", "ai.vesk.zuroru"}};
        core.emplace(fake);
        core->keychain.setToken("tok");
        core->keychain.threads().join();
        // The application's own settings, where the session cookie lives.
        home.write(home.home / ".config" / core->config.appID() / "cookies", home.secret);
        commands = std::make_unique<DeviceCommands>(
            fake.device.services(fake.mainQueue, fake.clock, fake.preferences, core->state,
                                 fake.notifier, core->config.displayName()),
            FileReader::userDenyList(core->config.appID()),
            DeviceTools::Options{DeviceTools::installedShortcutsTool(), home.root.string(),
                                 core->config.displayName()});
        agent = std::make_unique<DeviceAgent>(
            fake.device.services(fake.mainQueue, fake.clock, fake.preferences, core->state,
                                 fake.notifier, core->config.displayName()),
            *commands, DeviceAgent::veskServer(core->keychain, core->api),
            ClientIdentity(fake.bundle));
        fake.http.handler = [this](const platform::HttpRequest& r) { return answer(r); };
    }

    platform::HttpResponse answer(const platform::HttpRequest& request) {
        const auto url = base::Url::parse(request.url);
        const std::string path = url ? url->queryItem("path").value_or("") : "";
        std::lock_guard lock(mutex);
        if (path.starts_with("/device/commands")) {
            ++polls;
            stopper->request_stop();  // one turn of the loop
            return {200, {}, pollBody};
        }
        if (path != "/device/result") return {200, {}, "{}"};
        auto body = json::parse(request.body.value_or(""), nullptr, false);
        FUZZ_CHECK(body.is_object());
        const std::string id = body.value("id", std::string("?"));
        const int attempt = ++attempts[id];
        const bool accepted = resultAnswer == ResultAnswer::accept ||
                              (resultAnswer == ResultAnswer::failOnce && attempt > 1);
        if (accepted) results.push_back(std::move(body));
        if (resultAnswer == ResultAnswer::unreachable)
            throw platform::TransportError(platform::TransportError::Kind::Connect, "offline");
        if (resultAnswer == ResultAnswer::refuse) return {400, {}, R"({"error":"bad result"})"};
        return accepted ? platform::HttpResponse{200, {}, "{}"}
                        : platform::HttpResponse{503, {}, "busy"};
    }

    // What the desktop doubles were asked to do; cleared for each input.
    size_t desktopActions() {
        auto& d = fake.device;
        return size_t(d.clipboard.reads + d.clipboard.writes) + d.workspace.opened.size() +
               d.processes.recorded().size() + d.ownerPrompt.asked.size() +
               fake.notifier.delivered.size();
    }
    void reset() {
        auto& d = fake.device;
        d.clipboard.reads = d.clipboard.writes = 0;
        d.clipboard.text = "clipboard text";
        d.workspace.opened.clear();
        d.workspace.frontmost = platform::RunningApp{"Calc", "calc", 42};
        {
            std::lock_guard lock(d.processes.mutex);
            d.processes.calls.clear();
        }
        d.ownerPrompt.asked.clear();
        fake.notifier.delivered.clear();
        std::lock_guard lock(fake.http.mutex);
        fake.http.requests.clear();
        fake.clock.clearSleeps();
    }

    Home home;
    fakes::FakePlatform fake;
    std::optional<fakes::FakeServer> core;
    std::unique_ptr<DeviceCommands> commands;
    std::unique_ptr<DeviceAgent> agent;

    std::mutex mutex;
    std::stop_source* stopper = nullptr;
    std::string pollBody;
    ResultAnswer resultAnswer = ResultAnswer::accept;
    int polls = 0;
    std::map<std::string, int> attempts;  // result posts by command id
    std::vector<json> results;            // the ones the service took
};

// The id a result names for a command: a string as it is, another value as its JSON text.
std::string idOf(const json& command) {
    auto it = command.find("id");
    if (it == command.end()) return "";
    return it->is_string() ? it->get<std::string>()
                           : it->dump(-1, ' ', false, json::error_handler_t::replace);
}

// The commands the poll delivered: the objects of a "commands" array of objects only.
std::vector<json> delivered(const std::string& body) {
    auto answer = json::parse(body, nullptr, false);
    if (!answer.is_object() || !answer.contains("commands")) return {};
    const auto& list = answer["commands"];
    if (!list.is_array()) return {};
    for (const auto& c : list)
        if (!c.is_object()) return {};
    return list.get<std::vector<json>>();
}

void checkResult(const json& result, const Agent& a, bool allowed, const Home& home) {
    FUZZ_CHECK(result.is_object());
    FUZZ_CHECK(result.contains("id") && result["id"].is_string());
    FUZZ_CHECK(result.contains("ok") && result["ok"].is_boolean());
    FUZZ_CHECK(result.contains("output") && result["output"].is_string());
    const bool ok = result["ok"].get<bool>();
    const auto output = result["output"].get<std::string>();
    if (ok) {
        FUZZ_CHECK(!result.contains("error"));
        FUZZ_CHECK(!home.tells(output));
        if (result.contains("attachment_b64")) {
            const auto bytes = base::base64Decode(result["attachment_b64"].get<std::string>());
            FUZZ_CHECK(bytes && !home.tells(*bytes));
            FUZZ_CHECK(result["mime"].is_string() && !result["mime"].get<std::string>().empty());
        }
    } else {
        FUZZ_CHECK(result["error"].is_string());
        const auto error = result["error"].get<std::string>();
        FUZZ_CHECK(!error.empty() && base::isValidUtf8(error));
        FUZZ_CHECK(output.empty() && !result.contains("attachment_b64"));
        if (!allowed) FUZZ_CHECK(error == a.commands->actingOffMessage());
    }
    FUZZ_CHECK(allowed || !ok);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static Agent a;
    testsupport::LogCapture logs;  // the agent's log lines, kept from stderr
    a.reset();
    const bool allowed = data[0] & 1;
    const auto resultAnswer = ResultAnswer((data[0] >> 1) & 3);
    const platform::OwnerReply replies[] = {{platform::OwnerReply::Kind::sent, "yes"},
                                            {platform::OwnerReply::Kind::dismissed, ""},
                                            {platform::OwnerReply::Kind::timedOut, ""},
                                            {platform::OwnerReply::Kind::sent, ""}};
    a.fake.device.ownerPrompt.reply = replies[(data[0] >> 3) & 3];
    a.fake.preferences.set(VeskState::allowKey, allowed);
    std::stop_source stopper;
    {
        std::lock_guard lock(a.mutex);
        a.stopper = &stopper;
        a.pollBody = std::string(fuzz::text(data + 1, size - 1));
        a.resultAnswer = resultAnswer;
        a.polls = 0;
        a.attempts.clear();
        a.results.clear();
    }

    a.agent->loop(stopper.get_token());
    auto idle = std::async(std::launch::async, [&] { a.agent->waitForCommands(); });
    fuzz::serveMainUntil(a.fake.mainQueue, [&] {
        return idle.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });

    std::lock_guard lock(a.mutex);
    FUZZ_CHECK(a.polls == 1);
    const auto commands = delivered(a.pollBody);
    // Each delivered command: one result per delivery, tried again only after a failure that
    // may pass (at most three tries), never after a refusal.
    std::map<std::string, int> deliveries;
    for (const auto& c : commands) ++deliveries[idOf(c)];
    std::map<std::string, int> expected;
    for (const auto& [id, n] : deliveries) {
        switch (resultAnswer) {
            case ResultAnswer::accept:
            case ResultAnswer::refuse:
                expected[id] = n;
                break;
            case ResultAnswer::failOnce:
                expected[id] = n + 1;
                break;  // the id's first post fails
            case ResultAnswer::unreachable:
                expected[id] = n * DeviceAgent::resultAttempts;
                break;
        }
    }
    FUZZ_CHECK(a.attempts == expected);
    const bool taken =
        resultAnswer == ResultAnswer::accept || resultAnswer == ResultAnswer::failOnce;
    FUZZ_CHECK(a.results.size() == (taken ? commands.size() : 0));
    std::map<std::string, int> resulted;
    for (const auto& r : a.results) {
        checkResult(r, a, allowed, a.home);
        ++resulted[r["id"].get<std::string>()];
    }
    if (taken) FUZZ_CHECK(resulted == deliveries);

    // A command without a known kind fails, and the refusal touches nothing.
    if (taken) {
        for (const auto& c : commands) {
            auto kind = c.find("kind");
            const bool known = kind != c.end() && kind->is_string() &&
                               a.commands->table().find(kind->get<std::string>());
            if (known || deliveries[idOf(c)] > 1) continue;
            for (const auto& r : a.results)
                if (r["id"] == idOf(c)) FUZZ_CHECK(!r["ok"].get<bool>());
        }
    }
    if (!allowed) FUZZ_CHECK(a.desktopActions() == 0);
    return 0;
}
