#pragma once
// A fake platform set up for talking to the service: a base URL, a display name, a signed-in
// token and a scripted transport that answers request after request from a queue.
#include <gtest/gtest.h>

#include <deque>
#include <exception>
#include <optional>
#include <string>
#include <variant>

#include "fakes/FakeServer.h"

namespace zuroru {

namespace servertest {

inline platform::HttpResponse reply(int status, std::string body) {
    platform::HttpResponse r;
    r.status = status;
    r.body = std::move(body);
    return r;
}
inline platform::HttpResponse jsonReply(int status, const nlohmann::json& value) {
    return reply(status, value.dump());
}
inline platform::HttpResponse job(const std::string& status) {
    return jsonReply(200, {{"status", status}});
}

class ServerTest : public testing::Test {
  protected:
    using Answer = std::variant<platform::HttpResponse, std::exception_ptr>;

    void SetUp() override {
        fake.bundle.values = {{"VeskBaseURL", "https://vesk.test"},
                              {"CFBundleDisplayName", "Vesk Test"}};
        server.emplace(fake);
        signIn("tok-123");
        fake.http.handler = [this](const platform::HttpRequest&) {
            if (script.empty()) ADD_FAILURE() << "unexpected request";
            Answer next = script.empty() ? Answer{reply(599, "")} : script.front();
            if (!script.empty()) script.pop_front();
            if (auto* e = std::get_if<std::exception_ptr>(&next)) std::rethrow_exception(*e);
            return std::get<platform::HttpResponse>(next);
        };
    }
    void signIn(const std::string& token) { server->keychain.setToken(token); }
    void signOut() { server->keychain.setToken(std::nullopt); }

    // Queues answers for the next requests, in order.
    void then(platform::HttpResponse r) { script.push_back(std::move(r)); }
    void thenTransportError(
        platform::TransportError::Kind kind = platform::TransportError::Kind::Connect,
        const std::string& message = "Could not connect to the server: refused") {
        script.push_back(std::make_exception_ptr(platform::TransportError(kind, message)));
    }
    void thenRepeat(int times, const platform::HttpResponse& r) {
        for (int i = 0; i < times; ++i) then(r);
    }

    std::vector<platform::HttpRequest> requests() { return fake.http.recorded(); }

    const VeskAPI& api() { return server->api; }

    fakes::FakePlatform fake;
    std::optional<fakes::FakeServer> server;  // made once the bundle is set
    std::deque<Answer> script;                // touched by the requesting thread only while it runs
};

}  // namespace servertest

}  // namespace zuroru
