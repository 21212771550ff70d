// The session watcher's timer, its requests and the rules that decide what to announce.
#include "watcher/SessionWatcher.h"

#include <algorithm>

#include "base/TaskGroup.h"
#include "base/Uuid.h"
#include "core/AppConfig.h"
#include "platform/HttpTransport.h"
#include "platform/Notifier.h"
#include "platform/Preferences.h"
#include "server/Keychain.h"
#include "watcher/AnswerNotifications.h"

namespace zuroru {

using nlohmann::json;

namespace {

// The service's arrays are read only when every entry is an object; anything else in them
// makes the whole answer unusable.
const json* arrayOfObjects(const json& answer, std::string_view key) {
    if (!answer.is_object()) return nullptr;
    const json& list = SessionWatcher::member(answer, key);
    if (!list.is_array()) return nullptr;
    for (const auto& entry : list)
        if (!entry.is_object()) return nullptr;
    return &list;
}

// The stored marks: a dictionary whose values are all strings, else absent.
std::optional<json> storedMarks(const platform::Preferences& preferences) {
    auto dict = preferences.dictionary(SessionWatcher::marksKey);
    if (!dict || !dict->object.is_object()) return std::nullopt;
    for (const auto& [id, mark] : dict->object.items())
        if (!mark.is_string()) return std::nullopt;
    return dict->object;
}

// The stored seen ids: a dictionary whose values are all integers, else empty.
json storedSeenIDs(const platform::Preferences& preferences) {
    auto dict = preferences.dictionary(SessionWatcher::lastIDKey);
    if (!dict || !dict->object.is_object()) return json::object();
    for (const auto& [id, seen] : dict->object.items()) {
        bool integral = seen.is_number_integer() &&
                        (!seen.is_number_unsigned() || seen.get<uint64_t>() <= INT64_MAX);
        if (!integral) return json::object();
    }
    return dict->object;
}

// The count at the front of a stored mark ("12|T" gives 12): the first non-empty piece
// between bars as an integer, else -1.
int64_t markCount(const std::string& mark) {
    size_t from = mark.find_first_not_of('|');
    if (from == std::string::npos) return -1;
    size_t to = mark.find('|', from);
    auto piece = mark.substr(from, to == std::string::npos ? std::string::npos : to - from);
    return SessionWatcher::integer(json(piece)).value_or(-1);
}

// A session id inside the messages query. Ids are usually letters, digits and dashes and stay
// as they are; anything that would end or split the query value is percent-encoded.
std::string queryValue(const std::string& id) {
    return base::percentEncode(id, "-._~");
}

}  // namespace

namespace {

// The watcher's own threads when no runner is given (`threads` is then made here).
SessionWatcher::Runner ownRunner(SessionWatcher::Runner runner,
                                 std::unique_ptr<base::TaskGroup>& threads) {
    if (runner) return runner;
    threads = std::make_unique<base::TaskGroup>("watcher");
    return [group = threads.get()](std::function<void(std::stop_token)> work) {
        group->run(std::move(work));
    };
}

}  // namespace

SessionWatcher::SessionWatcher(const Services& services, Runner runner)
    : config_(services.config),
      keychain_(services.keychain),
      preferences_(services.preferences),
      notifier_(services.notifier),
      mainQueue_(services.mainQueue),
      calls_(services.http, services.mainQueue, ownRunner(std::move(runner), threads_)) {}

SessionWatcher::~SessionWatcher() = default;

void SessionWatcher::start() {
    uint64_t generation = ++generations_;
    timer_ = generation;
    scheduleTick(generation);
    std::weak_ptr<SessionWatcher> weak = weak_from_this();
    mainQueue_.postDelayed(std::chrono::seconds(firstPollSeconds), [weak] {
        if (auto self = weak.lock()) self->poll();
    });
}

// A repeating timer as a chain of delayed posts; start() moves to a new generation, which
// ends the old chain at its next tick.
void SessionWatcher::scheduleTick(uint64_t generation) {
    std::weak_ptr<SessionWatcher> weak = weak_from_this();
    mainQueue_.postDelayed(std::chrono::seconds(pollSeconds), [weak, generation] {
        auto self = weak.lock();
        if (!self || self->timer_ != generation) return;
        self->scheduleTick(generation);
        self->poll();
    });
}

void SessionWatcher::poll() {
    if (busy_) return;
    auto token = keychain_.token();
    if (!token) return;
    busy_ = true;
    std::weak_ptr<SessionWatcher> weak = weak_from_this();
    auto done = [weak, token = *token](std::optional<json> answer) {
        auto self = weak.lock();
        if (!self) return;
        self->busy_ = false;
        if (!answer) return;
        if (const json* sessions = arrayOfObjects(*answer, "sessions"))
            self->handle(*sessions, *answer, token);
    };
    get("/chat/sessions", *token, std::move(done));
}

void SessionWatcher::get(const std::string& path, const std::string& token, Completion done) const {
    platform::HttpRequest request;
    request.method = "GET";
    request.url = config_.relay(path).str();
    request.timeoutSeconds = requestTimeoutSeconds;
    request.headers = {{"Cookie", "vesk_session=" + token}, {"Accept", "application/json"}};
    // Failures are not reported: the poll or check simply does nothing.
    calls_.send(std::move(request),
                [done = std::move(done)](std::optional<platform::HttpResponse> response) {
                    std::optional<json> value;
                    if (response && response->status == 200) {
                        auto parsed = json::parse(response->body, nullptr, false);
                        if (!parsed.is_discarded()) value = std::move(parsed);
                    }
                    done(std::move(value));
                });
}

void SessionWatcher::handle(const json& sessions, const json& top, const std::string& token) {
    auto old = storedMarks(preferences_);
    auto reportsID = string(member(top, "reports"));
    const json& current = member(top, "current");
    auto currentID = current.is_object() ? string(member(current, "id")) : string(current);

    json marks = json::object();
    std::vector<std::pair<const json*, int64_t>> changed;
    for (const auto& session : sessions) {
        auto id = string(member(session, "id"));
        if (!id || id->empty()) continue;
        auto count = integer(member(session, "message_count"));
        std::string mark = std::to_string(count.value_or(-1)) + "|" +
                           string(member(session, "updated_at")).value_or("");
        marks[*id] = mark;

        if (!old) continue;  // the first poll only records
        auto previous = old->find(*id);
        if (previous == old->end()) {
            if (count && *count >= 1) changed.emplace_back(&session, 0);
            continue;
        }
        const auto& oldMark = previous->get_ref<const std::string&>();
        if (oldMark == mark) continue;
        int64_t oldCount = markCount(oldMark);
        // A mark that moved while the count stayed or fell (only "updated_at") is no change.
        if (!count || oldCount < 0 || oldCount < *count) changed.emplace_back(&session, oldCount);
    }
    preferences_.set(marksKey, platform::Dictionary{std::move(marks)});

    for (const auto& [session, oldCount] : changed)
        check(*session, oldCount, reportsID, currentID, token);
}

void SessionWatcher::check(const json& session, int64_t oldCount,
                           const std::optional<std::string>& reportsID,
                           const std::optional<std::string>& currentID, const std::string& token) {
    auto id = string(member(session, "id"));
    if (!id) return;
    bool reports = (reportsID && *reportsID == *id) || string(member(session, "kind")) == "reports";
    std::string title;
    if (reports) {
        title = "Reports";
    } else if (auto named = string(member(session, "title")); named && !named->empty()) {
        title = *named;
    } else {
        title = config_.displayName();
    }

    Announcement what{*id, title, oldCount, currentID};
    std::weak_ptr<SessionWatcher> weak = weak_from_this();
    auto done = [weak, what = std::move(what)](std::optional<json> answer) {
        if (auto self = weak.lock()) self->messagesArrived(what, answer);
    };
    get("/chat/messages?session=" + queryValue(*id), token, std::move(done));
}

void SessionWatcher::messagesArrived(const Announcement& what, const std::optional<json>& answer) {
    const json* messages = answer ? arrayOfObjects(*answer, "messages") : nullptr;
    if (!messages) return;

    json seen = storedSeenIDs(preferences_);
    std::optional<int64_t> maxID;
    for (const auto& message : *messages)
        if (auto id = integer(member(message, "id"))) maxID = std::max(maxID.value_or(*id), *id);

    std::vector<const json*> fresh;
    auto lastSeen = seen.find(what.id);
    if (lastSeen != seen.end()) {
        int64_t bar = lastSeen->get<int64_t>();
        for (const auto& message : *messages) {
            auto id = integer(member(message, "id"));
            if (id && *id > bar) fresh.push_back(&message);
        }
    } else {
        size_t skip = what.oldCount > 0 ? static_cast<size_t>(what.oldCount) : 0;
        for (size_t i = skip; i < messages->size(); ++i) fresh.push_back(&(*messages)[i]);
    }

    if (maxID) {
        int64_t highest = *maxID;
        if (lastSeen != seen.end()) highest = std::max(highest, lastSeen->get<int64_t>());
        seen[what.id] = highest;
    }
    preferences_.set(lastIDKey, platform::Dictionary{std::move(seen)});

    std::vector<const json*> assistant;
    for (const json* message : fresh)
        if (string(member(*message, "role")) == "assistant") assistant.push_back(message);
    if (assistant.empty() || !AnswerNotifications::enabled(preferences_)) return;
    // The user is looking at this very session.
    if (what.currentID && isWindowFront && isWindowFront() && what.id == *what.currentID) return;

    size_t first = assistant.size() > maxPerSession ? assistant.size() - maxPerSession : 0;
    for (size_t i = first; i < assistant.size(); ++i) {
        auto content = string(member(*assistant[i], "content")).value_or("");
        std::string body = plain(content, "Vesk answered.");
        if (!AnswerNotifications::enabled(preferences_)) continue;  // read afresh for every message
        platform::UserNotification n;
        n.identifier = base::newUuid();
        n.title = what.title;
        n.body = std::move(body);
        n.sound = true;
        n.userInfo["session"] = what.id;
        n.threadID = what.id;
        notifier_.deliver(n);
    }
    if (onNotified) onNotified(static_cast<int64_t>(std::min(maxPerSession, assistant.size())));
}

}  // namespace zuroru
