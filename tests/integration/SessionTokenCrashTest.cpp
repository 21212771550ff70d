// The session token's adoption against a process killed (SIGKILL) at random moments, a
// hundred times. The adopter does what a page load does when the page's session cookie differs
// from the stored token: it hands the cookie to the keychain, which writes it to the real
// keyring of the test session, and waits until the keyring confirmed it before it adopts the
// next one. After each kill a fresh reader (the standard tool, a process of its own) finds
// exactly one item holding a whole token: the one last confirmed or the one being written,
// never none, never a cut one, never an older one.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "linux/adapters/dbus/LibsecretStore.h"
#include "linux/adapters/glib/GlibMainQueue.h"
#include "server/Keychain.h"
#include "support/ChildProcess.h"
#include "support/Files.h"
#include "support/Keyring.h"
#include "support/MainLoop.h"
#include "support/TempDir.h"
#include "support/Tool.h"
#include "support/WaitFor.h"

using namespace zuroru;
using namespace std::chrono_literals;

namespace {

// Token `v`: a few hundred bytes, every part naming v, so a token cut short or mixed from two
// would show.
std::string tokenOf(int64_t v) {
    std::string token = "vesk-session." + std::to_string(v) + ".";
    for (int i = 0; i < 24; ++i) token += std::to_string(v * 7919 + i) + "-";
    return token + "end";
}

// The number of a whole token, or -1 when the text is not one.
int64_t versionOf(const std::string& token) {
    const std::string head = "vesk-session.";
    if (token.rfind(head, 0) != 0) return -1;
    const auto dot = token.find('.', head.size());
    if (dot == std::string::npos || dot == head.size()) return -1;
    const std::string digits = token.substr(head.size(), dot - head.size());
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 12)
        return -1;
    const int64_t v = std::stoll(digits);
    return tokenOf(v) == token ? v : -1;
}

// The child's notes, one line each, appended as it goes: "ready <v>" once it has read the
// stored token v, "writing <v>" before it hands token v to the keychain, "stored <v>" once the
// keyring confirmed it.
struct Note {
    std::string what;
    int64_t version = -1;
};

std::vector<Note> readNotes(const std::string& path) {
    std::istringstream lines(testsupport::readFile(path));
    std::vector<Note> notes;
    for (std::string line; std::getline(lines, line);) {
        Note n;
        std::istringstream(line) >> n.what >> n.version;
        notes.push_back(n);
    }
    return notes;
}

constexpr const char* serviceVariable = "ZURORU_CRASH_TOKEN_SERVICE";
constexpr const char* notesVariable = "ZURORU_CRASH_TOKEN_NOTES";

adapters::LibsecretStore::Options storeOptions() {
    return {"ai.vesk.zuroru.Session", "ZuroRU crash test", 5s};
}

}  // namespace

// Runs only in the child the test below starts, until it is killed.
TEST(SessionTokenCrashChild, AdoptsSuccessiveTokensUntilKilled) {
    const char* service = std::getenv(serviceVariable);
    const char* notesPath = std::getenv(notesVariable);
    if (!service || !notesPath) GTEST_SKIP() << "runs only in the child of SessionTokenCrash";
    adapters::LibsecretStore store(storeOptions());
    adapters::GlibMainQueue mainQueue;
    base::NotificationCenter center;
    Keychain keychain(store, mainQueue, center, service);
    bool loaded = false;
    keychain.whenLoaded([&] { loaded = true; });
    ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return loaded; }, 30s));

    const int notes = ::open(notesPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(notes, 0);
    auto note = [&](const std::string& what, int64_t v) {
        const std::string line = what + " " + std::to_string(v) + "\n";
        ASSERT_EQ(::write(notes, line.data(), line.size()), ssize_t(line.size()));
    };
    const auto token = keychain.token();
    ASSERT_TRUE(token) << "no token stored";
    int64_t v = versionOf(*token);
    ASSERT_GE(v, 1) << "not a whole token: " << *token;
    note("ready", v);
    for (;;) {
        const std::string cookie = tokenOf(v + 1);
        // The page load's check: only a cookie that differs from the token is adopted.
        ASSERT_NE(keychain.token(), cookie);
        note("writing", v + 1);
        std::optional<bool> stored;
        keychain.setToken(cookie, [&](bool ok) { stored = ok; });
        ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return stored.has_value(); }, 30s));
        ASSERT_TRUE(*stored) << "the keyring refused the token";
        note("stored", ++v);
    }
}

TEST(SessionTokenCrash, aKilledAdopterLeavesTheConfirmedOrTheNewTokenWhole) {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "no session bus (run inside scripts/lib/headless)";
    testsupport::TempDir dir;
    const std::string service = "zuroru-crash-test-" + std::to_string(::getpid());
    struct Cleanup {
        std::string service;
        ~Cleanup() {
            try {
                testsupport::runTool(
                    {"secret-tool", "clear", "service", service, "account", Keychain::account});
            } catch (const testsupport::ToolFailure&) {
                // Only a test item of this process is left behind.
            }
        }
    } cleanup{service};
    // A first token, so that from here on a missing one is a fault.
    {
        adapters::LibsecretStore seed(storeOptions());
        ASSERT_TRUE(seed.store(service, Keychain::account, tokenOf(1)));
    }

    std::mt19937 random(20261217);
    // Up to several writes in: most kills land inside a write or between two.
    std::uniform_int_distribution<int> delayMicros(0, 40000);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // 100 rounds: each starts the test program afresh, which is most of a round's time (0.45 s
    // on two cores under a load of 17, the 200 rounds first chosen took 89 s there and over
    // 300 s beside a build); 100 still bring about a hundred kills inside a write, most after
    // the keyring took the new token and some before.
    constexpr int rounds = 100;
    int64_t last = 1;  // the newest token a fresh reader found or the keyring confirmed
    int killedMidWrite = 0, newTokenUnconfirmed = 0;
    for (int round = 0; round < rounds; ++round) {
        const std::string notesPath = dir / ("notes-" + std::to_string(round));
        testsupport::ChildProcess child(
            testsupport::ChildSpec{{self, "--gtest_filter=SessionTokenCrashChild.*"},
                                   {{serviceVariable, service}, {notesVariable, notesPath}},
                                   "SessionTokenCrash-adopter",
                                   ""});
        ASSERT_TRUE(testsupport::waitFor(
            [&] { return !readNotes(notesPath).empty() || !child.running(); }, 60s))
            << "round " << round << ": the adopter never got ready\n"
            << child.output();
        // Picks the moment of the kill; nothing waits on it.
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicros(random)));
        ASSERT_TRUE(child.running()) << "round " << round << ": the adopter ended by itself\n"
                                     << child.output();
        child.signal(SIGKILL);
        ASSERT_EQ(child.waitExit(30s), 128 + SIGKILL) << child.output();

        const auto notes = readNotes(notesPath);
        ASSERT_FALSE(notes.empty());
        ASSERT_EQ(notes.front().what, "ready");
        EXPECT_EQ(notes.front().version, last)
            << "round " << round << ": the adopter read another token than the reader";
        const Note& end = notes.back();
        const auto secrets = testsupport::keyringSecrets(service, Keychain::account);
        ASSERT_EQ(secrets.size(), 1u) << "round " << round << ": one item, not " << secrets.size()
                                      << " (last note: " << end.what << " " << end.version << ")";
        const int64_t now = versionOf(secrets[0]);
        ASSERT_GE(now, 1) << "round " << round << ": not a whole token: " << secrets[0];
        if (end.what == "writing") {
            // Killed with token `end.version` handed over but not yet confirmed.
            ++killedMidWrite;
            ASSERT_TRUE(now == end.version - 1 || now == end.version)
                << "round " << round << ": holds " << now << " while " << end.version
                << " was being written over " << end.version - 1;
            if (now == end.version) ++newTokenUnconfirmed;
        } else {
            ASSERT_EQ(now, end.version) << "round " << round << ": after " << end.what << " "
                                        << end.version << " it holds " << now;
        }
        ASSERT_GE(now, last) << "round " << round << ": went back";
        last = now;
        std::filesystem::remove(child.logPath());
    }
    // The kills landed inside writes, and the tokens moved on.
    EXPECT_GT(killedMidWrite, 0);
    EXPECT_GT(last, 1);
    std::printf(
        "rounds %d, tokens adopted %lld, killed inside a write %d (the new token already "
        "stored %d)\n",
        rounds, static_cast<long long>(last - 1), killedMidWrite, newTokenUnconfirmed);
}
