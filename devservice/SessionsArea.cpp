// Chat sessions and their messages, as the session watcher reads them:
//   GET /chat/sessions           {"sessions": [...], "reports": id, "current": {"id": id}}
//   GET /chat/messages?session=  {"messages": [{"id", "role", "content"}, ...]}
// The stand-in has one user: every valid session cookie sees the same sessions.
// Control: /_dev/sessions... creates sessions, adds messages, changes counts, stamps, titles,
// the reports session and the current session (see README.md).
#include <ctime>
#include <memory>
#include <optional>
#include <variant>

#include "Areas.h"
#include "Service.h"

namespace devservice {
namespace {

using nlohmann::json;

struct Message {
    json id;  // a number unless a test gave another value
    std::string role;
    json content;
};

struct ChatSession {
    std::string id;
    json title = "Chat";
    json kind;                  // absent when null
    std::optional<json> count;  // a test's own "message_count"; else the real count
    json updatedAt;             // a stamp that moves with every change
    std::vector<Message> messages;
};

struct SessionsState {
    std::vector<ChatSession> sessions;  // in the order they are listed
    json reports;                       // "reports" member verbatim; absent when null
    json current;                       // "current" member verbatim; absent when null
    // Kept across resets, so a message id the application has already seen is never reused.
    std::int64_t messageCounter = 0;
    std::int64_t sessionCounter = 0;
    std::int64_t revision = 0;
};

// Stamps move forward one second per change from a fixed date, so answers are deterministic.
json nextStamp(SessionsState& st) {
    const std::time_t when = 1735689600 + ++st.revision;  // 2025-01-01T00:00:00Z onwards
    std::tm utc{};
    gmtime_r(&when, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

ChatSession* find(SessionsState& st, const std::string& id) {
    for (auto& s : st.sessions)
        if (s.id == id) return &s;
    return nullptr;
}

json messageJson(const Message& m) {
    return {{"id", m.id}, {"role", m.role}, {"content", m.content}};
}

json sessionJson(const ChatSession& s) {
    json j = {{"id", s.id},
              {"title", s.title},
              {"message_count", s.count ? *s.count : json(s.messages.size())},
              {"updated_at", s.updatedAt}};
    if (!s.kind.is_null()) j["kind"] = s.kind;
    return j;
}

json listJson(const SessionsState& st) {
    json list = json::array();
    for (const auto& s : st.sessions) list.push_back(sessionJson(s));
    json j = {{"sessions", list}};
    if (!st.reports.is_null()) j["reports"] = st.reports;
    if (!st.current.is_null()) j["current"] = st.current;
    return j;
}

// Reads one message description: "role" (a string, "assistant" by default), "content" (any
// JSON, "" by default) and an optional "id" (any JSON; a fresh number by default).
std::variant<Message, std::string> readMessage(SessionsState& st, const json& j) {
    if (!j.is_object()) return std::string("a message must be a JSON object");
    Message m;
    if (j.contains("role") && !j["role"].is_string()) return std::string("\"role\" must be text");
    m.role = j.value("role", "assistant");
    m.content = j.contains("content") ? j["content"] : json("");
    m.id = j.contains("id") ? j["id"] : json(++st.messageCounter);
    return m;
}

// Adds the messages of `body` ({"messages": [...]} or one message) to a session.
Answer addMessages(Service& s, SessionsState& st, const std::string& id, const json& body) {
    auto lock = s.store().lock();
    ChatSession* session = find(st, id);
    if (!session) return Answer::error(404, "no such session: " + id);
    json list =
        body.is_object() && body.contains("messages") ? body["messages"] : json::array({body});
    if (!list.is_array()) return Answer::error(400, "\"messages\" must be an array");
    std::vector<Message> added;
    for (const auto& entry : list) {
        auto read = readMessage(st, entry);
        if (auto* err = std::get_if<std::string>(&read)) return Answer::error(400, *err);
        added.push_back(std::get<Message>(read));
    }
    json out = json::array();
    for (auto& m : added) {
        out.push_back(messageJson(m));
        session->messages.push_back(std::move(m));
    }
    session->updatedAt = nextStamp(st);
    return Answer::ok({{"session", sessionJson(*session)}, {"added", out}});
}

Answer createSession(Service& s, SessionsState& st, const json& body) {
    if (!body.is_null() && !body.is_object())
        return Answer::error(400, "the body must be a JSON object");
    const json b = body.is_object() ? body : json::object();
    if (b.contains("id") && (!b["id"].is_string() || b["id"].get<std::string>().empty()))
        return Answer::error(400, "\"id\" must be non-empty text");
    if (b.contains("messages") && !b["messages"].is_array())
        return Answer::error(400, "\"messages\" must be an array");
    std::string id;
    {
        auto lock = s.store().lock();
        id = b.contains("id") ? b["id"].get<std::string>()
                              : "s" + std::to_string(++st.sessionCounter);
        if (find(st, id)) return Answer::error(409, "a session with this id exists: " + id);
        ChatSession session;
        session.id = id;
        if (b.contains("title")) session.title = b["title"];
        if (b.contains("kind")) session.kind = b["kind"];
        session.updatedAt = nextStamp(st);
        st.sessions.push_back(std::move(session));
    }
    if (b.contains("messages")) {
        Answer added = addMessages(s, st, id, json{{"messages", b["messages"]}});
        if (added.status != 200) {
            auto lock = s.store().lock();
            std::erase_if(st.sessions, [&](const ChatSession& c) { return c.id == id; });
            return added;
        }
    }
    auto lock = s.store().lock();
    return Answer::ok({{"session", sessionJson(*find(st, id))}});
}

// Changes what the list says of a session: "title", "kind", "message_count" (any JSON, such as
// a word; null goes back to the real count), "updated_at" (any JSON; "touch" moves the stamp).
Answer changeSession(Service& s, SessionsState& st, const std::string& id, const json& b) {
    if (!b.is_object()) return Answer::error(400, "the body must be a JSON object");
    auto lock = s.store().lock();
    ChatSession* session = find(st, id);
    if (!session) return Answer::error(404, "no such session: " + id);
    if (b.contains("title")) session->title = b["title"];
    if (b.contains("kind")) session->kind = b["kind"];
    if (b.contains("message_count")) {
        if (b["message_count"].is_null())
            session->count.reset();
        else
            session->count = b["message_count"];
    }
    if (b.contains("updated_at"))
        session->updatedAt = b["updated_at"] == "touch" ? nextStamp(st) : b["updated_at"];
    return Answer::ok({{"session", sessionJson(*session)}});
}

// Sets a top-level member of the list verbatim ({"value": any JSON; null removes it}); for
// "current", {"id": x} is short for {"value": {"id": x}}.
Answer setTop(Service& s, json SessionsState::*member, const std::shared_ptr<SessionsState>& st,
              const json& b, bool idShorthand) {
    if (!b.is_object()) return Answer::error(400, "the body must be a JSON object");
    json value;
    if (b.contains("value"))
        value = b["value"];
    else if (idShorthand && b.contains("id"))
        value = b["id"].is_null() ? json(nullptr) : json{{"id", b["id"]}};
    else
        return Answer::error(400, idShorthand ? "give \"value\" or \"id\"" : "give \"value\"");
    auto lock = s.store().lock();
    (*st).*member = value;
    return Answer::ok(listJson(*st));
}

void install(Service& s) {
    auto st = std::make_shared<SessionsState>();
    s.store().onReset([st] {
        SessionsState fresh;
        fresh.messageCounter = st->messageCounter;
        fresh.sessionCounter = st->sessionCounter;
        fresh.revision = st->revision;
        *st = std::move(fresh);
    });

    s.api("GET", "/chat/sessions", [&s, st](const Call&) {
        auto lock = s.store().lock();
        return Answer::ok(listJson(*st));
    });

    s.api("GET", "/chat/messages", [&s, st](const Call& c) {
        auto it = c.query.find("session");
        if (it == c.query.end() || it->second.empty())
            return Answer::error(400, "the \"session\" query item is missing");
        auto lock = s.store().lock();
        const ChatSession* session = find(*st, it->second);
        if (!session) return Answer::error(404, "no such session: " + it->second);
        json list = json::array();
        for (const auto& m : session->messages) list.push_back(messageJson(m));
        return Answer::ok({{"session", session->id}, {"messages", list}});
    });

    s.control("GET", "/_dev/sessions", [&s, st](const Call&) {
        auto lock = s.store().lock();
        json j = listJson(*st);
        for (size_t i = 0; i < st->sessions.size(); ++i) {
            json list = json::array();
            for (const auto& m : st->sessions[i].messages) list.push_back(messageJson(m));
            j["sessions"][i]["messages"] = list;
        }
        return Answer::ok(j);
    });
    s.control("POST", "/_dev/sessions",
              [&s, st](const Call& c) { return createSession(s, *st, c.body); });
    s.control("POST", "/_dev/sessions/current", [&s, st](const Call& c) {
        return setTop(s, &SessionsState::current, st, c.body, true);
    });
    s.control("POST", "/_dev/sessions/reports", [&s, st](const Call& c) {
        return setTop(s, &SessionsState::reports, st, c.body, false);
    });
    s.control("POST", "/_dev/sessions/([^/]+)/messages",
              [&s, st](const Call& c) { return addMessages(s, *st, c.captures[0], c.body); });
    s.control("PATCH", "/_dev/sessions/([^/]+)",
              [&s, st](const Call& c) { return changeSession(s, *st, c.captures[0], c.body); });
    s.control("DELETE", "/_dev/sessions/([^/]+)", [&s, st](const Call& c) {
        auto lock = s.store().lock();
        auto removed = std::erase_if(st->sessions,
                                     [&](const ChatSession& x) { return x.id == c.captures[0]; });
        return Answer::ok({{"removed", removed > 0}});
    });
}

[[maybe_unused]] const bool registered = registerArea("chat sessions", &install);

}  // namespace
}  // namespace devservice
