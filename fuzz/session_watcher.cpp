// The session watcher over any stored marks and any answers of the service (the input cut at
// NUL bytes: stored marks, stored seen ids, the sessions answer, the messages answer), polled
// three times with the same answers: only the first may announce anything (unless the answer
// lists a session id twice, see repeatsAnID), no poll announces more than three messages of a
// session, and what it reports matches what it delivered.
#include <map>
#include <set>

#include "FuzzCheck.h"
#include "core/AppConfig.h"
#include "fakes/FakePlatform.h"
#include "server/Keychain.h"
#include "watcher/SessionWatcher.h"

using namespace zuroru;
using nlohmann::json;

namespace {

void store(platform::Preferences& preferences, const char* key, const std::string& text) {
    if (text.empty()) return;
    auto value = json::parse(text, nullptr, false);
    if (value.is_object())
        preferences.set(key, platform::Dictionary{std::move(value)});
    else
        preferences.set(key, text);  // a value of the wrong type
}

// The token store takes threads to make and to write: one for the whole run, signed in, so
// an input costs no thread.
struct SignedIn {
    SignedIn() {
        keychain.threads().join();
        keychain.setToken("tok");
    }
    fakes::FakeSecretStore secrets;
    base::ManualMainQueue mainQueue;
    base::NotificationCenter center;
    Keychain keychain{secrets, mainQueue, center, "fuzz"};
};

// Whether the sessions answer lists an id twice: the later entry's mark then overwrites the
// earlier one's, so the earlier entry reads as changed on every poll, by the watcher's rules.
bool repeatsAnID(const std::string& answer) {
    const auto top = json::parse(answer, nullptr, false);
    if (!top.is_object() || !top.contains("sessions") || !top["sessions"].is_array()) return false;
    std::set<std::string> ids;
    for (const auto& session : top["sessions"]) {
        if (!session.is_object() || !session.contains("id")) continue;
        const auto& id = session["id"];
        if (!ids.insert(id.is_string() ? id.get<std::string>() : id.dump()).second) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto parts = fuzz::split(fuzz::text(data, size), '\0');
    parts.resize(4);
    static SignedIn signedIn;
    fakes::FakePlatform fake;
    const AppConfig config(fake.bundle);
    store(fake.preferences, SessionWatcher::marksKey, parts[0]);
    store(fake.preferences, SessionWatcher::lastIDKey, parts[1]);
    fake.http.handler = [&](const platform::HttpRequest& r) -> platform::HttpResponse {
        auto path = base::Url::parse(r.url)->queryItem("path").value_or("");
        return {200, {}, path == "/chat/sessions" ? parts[2] : parts[3]};
    };

    auto watcher = std::make_shared<SessionWatcher>(
        SessionWatcher::Services{config, signedIn.keychain, fake.preferences, fake.notifier,
                                 fake.mainQueue, fake.http},
        [](std::function<void(std::stop_token)> work) { work({}); });
    int64_t reported = 0;
    watcher->onNotified = [&](int64_t n) { reported += n; };
    fake.mainQueue.drain();

    // The first poll announces what is new against the stored marks (or only records them);
    // the answers do not change, so later polls have nothing new to announce.
    for (int poll = 0; poll < 3; ++poll) {
        fake.notifier.delivered.clear();
        reported = 0;
        watcher->poll();
        fake.mainQueue.drain();
        FUZZ_CHECK(!watcher->busy());
        std::map<std::string, size_t> perSession;
        for (const auto& n : fake.notifier.delivered) {
            FUZZ_CHECK(++perSession[n.userInfo.at("session")] <= SessionWatcher::maxPerSession);
            FUZZ_CHECK(!n.body.empty() && !n.title.empty());
        }
        FUZZ_CHECK(reported == int64_t(fake.notifier.delivered.size()));
        if (poll > 0 && !repeatsAnID(parts[2])) FUZZ_CHECK(fake.notifier.delivered.empty());
    }
    return 0;
}
