/*
 * Takes each HTTP request from the server to its response. handle() sends paths under /_dev to the
 * control routes and the rest to handleSite(), which records the request, lets a fault delay, drop
 * or replace the answer, and otherwise picks a handler through dispatch(). write() then turns the
 * Answer into the library's response. The store's lock is taken in short scopes and is released
 * before a handler runs, because handlers take it themselves and the mutex is not recursive.
 */
#include "Service.h"

#include <httplib.h>

#include "Areas.h"
#include "ConnectionDrop.h"
#include "Text.h"

namespace devservice {

using nlohmann::json;

// Setting `payload` is what marks the answer as JSON; write() then ignores `body` and
// `contentType`.
Answer Answer::ok(json j, int status) {
    Answer a;
    a.status = status;
    a.payload = std::move(j);
    return a;
}

Answer Answer::error(int status, const std::string& message) {
    return ok(json{{"error", message}}, status);
}

Answer Answer::html(std::string page) {
    return raw(200, std::move(page), "text/html; charset=utf-8");
}

Answer Answer::raw(int status, std::string body, std::string contentType) {
    Answer a;
    a.status = status;
    a.body = std::move(body);
    a.contentType = std::move(contentType);
    return a;
}

// Returns the same answer so that calls can be chained.
Answer& Answer::header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

std::string Call::header(const std::string& name) const {
    return http.get_header_value(name);
}

// The pattern is compiled once, here, so a malformed one throws at registration and not during a
// request. Access stays at its default, open, as it does for page().
void Service::control(std::string method, const std::string& pattern, Handler handler) {
    controlRoutes_.push_back({std::move(method), pattern, std::regex(pattern), std::move(handler)});
}

void Service::page(std::string method, const std::string& pattern, Handler handler) {
    pageRoutes_.push_back({std::move(method), pattern, std::regex(pattern), std::move(handler)});
}

void Service::api(std::string method, const std::string& pattern, Handler handler, Access access) {
    apiRoutes_.push_back(
        {std::move(method), pattern, std::regex(pattern), std::move(handler), access});
}

void Service::install(httplib::Server& server) {
    // The areas register first, so the route tables are full before the server can pass in a
    // request; dispatch() reads them without a lock. The entry handler captures `this`, so the
    // service must outlive the server's use of it.
    for (const auto& area : areas()) area.install(*this);
    auto entry = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
    server.Get(".*", entry);
    server.Post(".*", entry);
    server.Put(".*", entry);
    server.Patch(".*", entry);
    server.Delete(".*", entry);
    server.Options(".*", entry);
}

static bool isLoopback(const std::string& addr) {
    // rfind with position 0 is a prefix test. The last form is an IPv4 peer seen through an IPv6
    // socket, such as ::ffff:127.0.0.1.
    return addr.rfind("127.", 0) == 0 || addr == "::1" || addr.rfind("::ffff:127.", 0) == 0;
}

static json headersJson(const httplib::Request& req) {
    // Names as received; a repeated header's values are joined with ", ".
    json headers = json::object();
    for (const auto& [name, value] : req.headers) {
        // The HTTP library adds the connection's addresses as headers; they were not sent.
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
            name == "LOCAL_PORT")
            continue;
        // JSON keys are case-sensitive, so X-A and x-a stay two members, while two X-A headers
        // with a and b become "a, b".
        if (headers.contains(name)) {
            headers[name] = headers[name].get<std::string>() + ", " + value;
        } else {
            headers[name] = value;
        }
    }
    return headers;
}

static std::string sessionCookie(const httplib::Request& req) {
    // Cookies may be spread over several Cookie headers; the first one that holds the name wins.
    // An empty cookie value looks the same to callers as no cookie.
    const size_t n = req.get_header_value_count("Cookie");
    for (size_t i = 0; i < n; ++i) {
        if (auto v = cookieValue(req.get_header_value("Cookie", i), "vesk_session")) return *v;
    }
    return "";
}

void Service::handle(const httplib::Request& req, httplib::Response& res) {
    // The slash in the prefix keeps a path such as /_devices on the site side. Control requests
    // are neither recorded nor open to faults.
    if (req.path.rfind("/_dev/", 0) == 0 || req.path == "/_dev") {
        write(handleControl(req), res);
        return;
    }
    bool dropped = false;
    const Answer answer = handleSite(req, dropped);
    if (dropped) {
        res.status = 500;
        res.set_header("Connection", "close");
        return;
    }
    write(answer, res);
}

Answer Service::handleControl(const httplib::Request& req) {
    if (!isLoopback(req.remote_addr))
        return Answer::error(403, "the control API answers loopback clients only");
    // The initializers follow the member order of Call, so a member added or moved there must be
    // matched here and in handleSite().
    Call call{req, req.method, req.path, req.target, {}, {}, nullptr, req.body, "", false};
    for (const auto& [name, value] : req.params) call.query.emplace(name, value);
    if (!req.body.empty()) {
        // With exceptions turned off, bad input gives a discarded value to test for. An empty body
        // skips this and stays null, which createSession(), for one, accepts.
        call.body = json::parse(req.body, nullptr, false);
        if (call.body.is_discarded()) return Answer::error(400, "the body is not JSON");
    }
    return dispatch(controlRoutes_, call, false);
}

Answer Service::handleSite(const httplib::Request& req, bool& dropped) {
    Call call{req, req.method, req.path, req.path, {}, {}, nullptr, req.body, "", false};
    call.token = sessionCookie(req);
    const bool relay = req.path == "/api/vesk";
    if (relay) {
        call.relay = true;
        // The library has already decoded the item once, and parseQuery() decodes the inner query
        // again. So path=%2Fchat%2Fmessages%3Fsession%3Ds1 gives the full path
        // /chat/messages?session=s1, the route /chat/messages and the query item session = s1.
        call.fullPath = req.has_param("path") ? req.get_param_value("path") : "";
        auto [route, query] = splitPath(call.fullPath);
        call.path = route;
        call.query = parseQuery(query);
    } else {
        for (const auto& [name, value] : req.params) call.query.emplace(name, value);
        // The query is appended as it was sent, still percent-encoded, while `call.query` holds
        // the decoded items.
        const size_t q = req.target.find('?');
        if (q != std::string::npos) call.fullPath += req.target.substr(q);
    }
    if (!req.body.empty()) {
        call.body = json::parse(req.body, nullptr, false);
        // Unlike the control API, a site request with a body that is not JSON goes on with a null
        // body; the handler can still read `rawBody`.
        if (call.body.is_discarded()) call.body = nullptr;
    }

    std::uint64_t seq = 0;
    {
        // Recording comes before faults and routing, so a request that is stalled or long-polling
        // can already be seen. The scope ends the lock before the steps below take it again.
        auto lock = store_.lock();
        seq = store_.record(json{{"method", req.method},
                                 {"target", req.target},
                                 {"relay", relay},
                                 {"path", call.fullPath},
                                 {"route", call.path},
                                 {"query", call.query},
                                 {"headers", headersJson(req)},
                                 {"body", req.body}});
    }
    // Adds the outcome to the recorded entry, so an entry without a status is still in progress.
    // It must be called without the lock held.
    auto finish = [&](Answer a, const std::string& note) {
        auto lock = store_.lock();
        store_.setRecordedStatus(seq, a.status, note);
        return a;
    };

    if (relay && !req.has_param("path"))
        return finish(Answer::error(400, "the relay needs a \"path\" query item"), "");

    if (auto fault = takeFault(relay ? Fault::Where::relay : Fault::Where::http, call, seq)) {
        // The effects apply in the order delay, drop, status. A fault that has only a delay falls
        // through to the normal route afterwards.
        if (fault->delayMs > 0) {
            auto lock = store_.lock();
            // The wait gives up the mutex, so other requests run meanwhile. A stop ends it early
            // and the request then carries on.
            store_.pause(lock, SteadyClock::now() + std::chrono::milliseconds(fault->delayMs));
        }
        if (fault->drop) {
            dropped = dropConnection(req);
            // Status 0 goes only into the record, since handle() does not write a dropped answer.
            // If the drop did not succeed, the fault goes on to its status, if it has one.
            if (dropped) return finish(Answer::error(0, "dropped"), "fault: dropped");
        }
        if (fault->status) {
            // This replaces the route entirely: no session check and no handler runs.
            auto answer = Answer::raw(*fault->status, fault->body, fault->contentType);
            if (fault->location) answer.header("Location", *fault->location);
            return finish(std::move(answer), "fault");
        }
    }
    return finish(dispatch(relay ? apiRoutes_ : pageRoutes_, call, relay), "");
}

// Runs the first route, in registration order, that fits both path and method. A path that fits
// only with other methods gives 405, an unknown path 404.
Answer Service::dispatch(const std::vector<Route>& routes, Call& call, bool checkSession) {
    bool pathKnown = false;
    for (const auto& route : routes) {
        std::smatch m;
        if (!std::regex_match(call.path, m, route.regex)) continue;
        pathKnown = true;
        // A mismatch moves on instead of failing, because one path may have a route per method, as
        // GET and POST /_dev/sessions do. HEAD is served by GET routes.
        if (route.method != "*" && route.method != call.method &&
            !(route.method == "GET" && call.method == "HEAD"))
            continue;
        if (checkSession && route.access == Access::session) {
            bool valid = false;
            {
                auto lock = store_.lock();
                valid = !call.token.empty() && store_.validToken(call.token);
            }
            if (!valid)
                return Answer::error(401, call.token.empty()
                                              ? "Not signed in: no vesk_session cookie."
                                              : "Not signed in: the session is not known.");
        }
        // m[0] is the whole match, so the groups start one later: /_dev/sessions/s3/messages gives
        // captures[0] = "s3".
        call.captures.assign(m.begin() + 1, m.end());
        return route.handler(call);
    }
    if (pathKnown) return Answer::error(405, "method " + call.method + " not allowed here");
    return Answer::error(404, "no such route: " + call.path);
}

std::optional<Fault> Service::takeFault(Fault::Where where, const Call& call, std::uint64_t seq) {
    auto lock = store_.lock();
    auto& faults = store_.faults();
    for (auto it = faults.begin(); it != faults.end(); ++it) {
        if (!it->matches(where, call.method, call.path, call.fullPath)) continue;
        ++it->applied;
        // The copy is taken before the erase below, which would leave `it` dangling. With times =
        // 2, the first match leaves 1 and the second reaches 0 and removes the fault; without
        // `times` it stays in the list.
        Fault copy = *it;
        if (it->times && --*it->times == 0) faults.erase(it);
        store_.setRecordedFault(seq, copy);
        return copy;
    }
    return std::nullopt;
}

void Service::write(const Answer& answer, httplib::Response& res) {
    res.status = answer.status;
    for (const auto& [name, value] : answer.headers) res.set_header(name, value);
    if (answer.payload) {
        // Works on a copy because the answer is const. Arrays, and objects that already have the
        // member, are sent unchanged.
        json body = *answer.payload;
        if (body.is_object() && !body.contains("stand_in")) body["stand_in"] = true;
        res.set_content(body.dump(), "application/json");
    } else {
        res.set_content(answer.body, answer.contentType);
    }
}

}  // namespace devservice
