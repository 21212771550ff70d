#pragma once
// The stand-in's request handling: one entry point for every HTTP request, three kinds of
// routes (control API under /_dev/, plain site pages, and server paths behind the relay
// /api/vesk?path=...), request recording and fault injection. API areas add their routes in
// their own files (see Areas.h).
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Store.h"

namespace httplib {
struct Request;
struct Response;
class Server;
}  // namespace httplib

namespace devservice {

// What a route answers. JSON objects get the member "stand_in": true when written.
struct Answer {
    int status = 200;
    std::optional<nlohmann::json> payload;
    std::string body;  // used when `payload` is absent
    std::string contentType = "text/plain; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;

    static Answer ok(nlohmann::json j, int status = 200);
    static Answer error(int status, const std::string& message);
    static Answer html(std::string page);
    static Answer raw(int status, std::string body, std::string contentType);
    Answer& header(std::string name, std::string value);
};

// One request as a route sees it.
struct Call {
    const httplib::Request& http;
    std::string method;
    // The HTTP path, or behind the relay the server path without its query.
    std::string path;
    // The same with the query ("/device/commands?device=x&wait=25").
    std::string fullPath;
    std::map<std::string, std::string> query;  // decoded items of that query
    std::vector<std::string> captures;         // groups of the route's pattern
    nlohmann::json body;                       // parsed JSON body; null when empty
    std::string rawBody;
    std::string token;  // the "vesk_session" cookie, empty when there is none
    bool relay = false;

    std::string header(const std::string& name) const;
};

using Handler = std::function<Answer(const Call&)>;

// Whether a server path behind the relay needs a valid session cookie.
enum class Access { session, open };

class Service {
  public:
    explicit Service(Store& store) : store_(store) {}

    Store& store() { return store_; }

    // Patterns are regular expressions matched against the whole path; method "*" is any.
    void control(std::string method, const std::string& pattern, Handler handler);
    void page(std::string method, const std::string& pattern, Handler handler);
    void api(std::string method, const std::string& pattern, Handler handler,
             Access access = Access::session);

    // Installs every area and the catch-all handlers on the server.
    void install(httplib::Server& server);

    void setPort(int port) { port_ = port; }
    int port() const { return port_; }
    // The link scheme of the application the sign-in page returns to.
    void setScheme(std::string scheme) { scheme_ = std::move(scheme); }
    const std::string& scheme() const { return scheme_; }

  private:
    struct Route {
        std::string method;
        std::string pattern;
        std::regex regex;
        Handler handler;
        Access access = Access::open;
    };
    enum class Kind { control, page, api };

    void handle(const httplib::Request& req, httplib::Response& res);
    Answer handleControl(const httplib::Request& req);
    Answer handleSite(const httplib::Request& req, bool& dropped);
    Answer dispatch(const std::vector<Route>& routes, Call& call, bool checkSession);
    // The first fault that matches the call, counted as applied and noted on the recorded
    // request `seq`.
    std::optional<Fault> takeFault(Fault::Where where, const Call& call, std::uint64_t seq);
    static void write(const Answer& answer, httplib::Response& res);

    Store& store_;
    std::vector<Route> controlRoutes_, pageRoutes_, apiRoutes_;
    int port_ = 0;
    std::string scheme_ = "zuroru";
};

}  // namespace devservice
