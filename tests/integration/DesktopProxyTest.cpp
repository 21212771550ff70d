// The service client follows the desktop's proxy setting, as the web view does: with a manual
// proxy in the desktop's settings (GNOME's, read through GLib's proxy resolver), service calls
// over the real transport go through a forwarding proxy on loopback, and a host the settings
// leave out goes direct even when the environment names a proxy. The settings live in memory
// in a child run of this program, where the resolver starts after they are set.
#include <arpa/inet.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fakes/FakeServer.h"
#include "linux/adapters/net/CurlTransport.h"
#include "linux/adapters/net/DesktopProxy.h"
#include "support/ChildProcess.h"
#include "support/ChildTests.h"
#include "support/DevService.h"

using namespace zuroru;
using namespace std::chrono_literals;
using adapters::DesktopProxy;

namespace {

// Table checks of two static helpers that need neither a desktop nor a network: curlProxy reduces
// the resolver's list of answers to one proxy string, and origin reduces a URL to scheme, host and
// port.
TEST(DesktopProxyTest, ResolverAnswersInCurlsWords) {
    using Answer = std::vector<std::string>;
    // The first entry with a usable scheme wins, so ftp is passed over for the https entry behind
    // it. An empty string means connect directly, which libcurl takes as no proxy even if the
    // environment names one. That must stay distinct from nullopt, which says the resolver gave
    // nothing usable.
    const std::vector<std::pair<Answer, std::optional<std::string>>> cases = {
        {{"direct://"}, ""},
        {{"http://proxy:3128", "direct://"}, "http://proxy:3128"},
        {{"socks://proxy:1080"}, "socks5://proxy:1080"},
        {{"socks5://proxy:1080"}, "socks5://proxy:1080"},
        {{"ftp://proxy:21", "https://proxy:443"}, "https://proxy:443"},
        {{"ftp://proxy:21"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& [answer, expected] : cases)
        EXPECT_EQ(DesktopProxy::curlProxy(answer), expected) << testing::PrintToString(answer);

    // The default port is written out (443 for https), path and query are dropped, an IPv6 host
    // keeps its brackets, and text that is no URL gives an empty origin.
    const std::vector<std::pair<std::string, std::string>> origins = {
        {"https://vesk.example/api/vesk?path=%2Fjobs", "https://vesk.example:443"},
        {"http://127.0.0.1:8080/x", "http://127.0.0.1:8080"},
        {"http://[::1]:99/", "http://[::1]:99"},
        {"not a url", ""},
    };
    for (const auto& [url, origin] : origins) EXPECT_EQ(DesktopProxy::origin(url), origin) << url;
}

// A forwarding proxy for plain http: reads one request in absolute form per connection,
// records its request line, sends it on to the origin and relays the answer.
class ForwardingProxy {
  public:
    // The port in the address stays zero, so the kernel picks a free one and getsockname reads it
    // back. The thread starts last, once the socket listens and port_ is set.
    ForwardingProxy() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(listener_, 16) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("the proxy cannot listen");
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // The order matters: shutdown makes accept fail so that serve returns, join waits for a
    // request still being forwarded, and only then is the descriptor closed, when no thread can
    // use its number any more.
    ~ForwardingProxy() {
        shutdown(listener_, SHUT_RDWR);  // wakes accept()
        thread_.join();
        close(listener_);
    }
    int port() const { return port_; }
    std::vector<std::string> requestLines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

  private:
    // Connections are handled one after another on the single thread; callers that arrive
    // meanwhile wait in the listen backlog of 16.
    void serve() {
        while (true) {
            int client = accept(listener_, nullptr, nullptr);
            if (client < 0) return;
            // A client that goes silent ends its read after ten seconds, so it cannot hold up the
            // loop, or the join in the destructor, forever.
            timeval limit{10, 0};
            setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            forward(client);
            close(client);
        }
    }
    // End of stream, an error and a timeout all come back as an empty string, which callers take
    // as the end of the data.
    static std::string readSome(int fd) {
        char buffer[16384];
        ssize_t n = read(fd, buffer, sizeof buffer);
        return n > 0 ? std::string(buffer, size_t(n)) : "";
    }
    // write may take only part of the data, so the rest is offered again; on an error the
    // remainder is dropped silently.
    static void writeAll(int fd, const std::string& data) {
        for (size_t done = 0; done < data.size();) {
            ssize_t n = write(fd, data.data() + done, data.size() - done);
            if (n <= 0) return;
            done += size_t(n);
        }
    }
    // An early return sends no answer: serve then closes the client, which sees a connection that
    // ended without a response.
    void forward(int client) {
        std::string request;
        size_t headEnd;
        while ((headEnd = request.find("\r\n\r\n")) == std::string::npos) {
            std::string more = readSome(client);
            if (more.empty()) return;
            request += more;
        }
        // The two extra characters keep the line break of the last header in head, while the body
        // starts after the blank line.
        std::string head = request.substr(0, headEnd + 2), body = request.substr(headEnd + 4);
        std::string lowerHead = head;
        for (auto& c : lowerHead) c = char(std::tolower(static_cast<unsigned char>(c)));
        size_t length = 0;
        // Lowering the case keeps every offset, so a position found in lowerHead also fits head.
        // The 17 is the length of the searched text: 2 for the line break and 15 for
        // "content-length:".
        if (auto at = lowerHead.find("\r\ncontent-length:"); at != std::string::npos)
            length = std::stoul(head.substr(at + 17));
        while (body.size() < length) {
            std::string more = readSome(client);
            if (more.empty()) return;
            body += more;
        }
        // "GET http://127.0.0.1:1234/path HTTP/1.1": the origin and the path in origin form.
        const std::string line = head.substr(0, head.find("\r\n"));
        {
            // The test thread copies this list while the proxy thread adds to it. The line is
            // stored before the request is sent on, so whoever holds the answer can already find
            // it here.
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        }
        const size_t space = line.find(' '), last = line.rfind(' ');
        const std::string target = line.substr(space + 1, last - space - 1);
        if (!target.starts_with("http://")) return;
        const size_t slash = target.find('/', 7), colon = target.find(':', 7);
        if (colon == std::string::npos || slash == std::string::npos || colon > slash) return;
        const std::string host = target.substr(7, colon - 7);
        const int port = std::stoi(target.substr(colon + 1, slash - colon - 1));
        // What follows the request line in head starts with its line break, so the new header
        // slots in right behind that line. Asking the origin to close makes the end of its answer
        // visible as end of stream.
        std::string out = line.substr(0, space) + " " + target.substr(slash) + line.substr(last) +
                          "\r\nConnection: close" + head.substr(line.size()) + "\r\n" + body;

        int upstream = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        // inet_pton accepts numeric IPv4 only, so a host name such as localhost is never looked up
        // here.
        if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) == 1 &&
            connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            timeval limit{10, 0};
            setsockopt(upstream, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            writeAll(upstream, out);
            for (std::string part; !(part = readSome(upstream)).empty();) writeAll(client, part);
        }
        close(upstream);
    }

    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Set only by the parent test below, so that an ordinary run of the whole program skips the child
// test.
bool inProxyChild() {
    return std::getenv("ZURORU_PROXY_CHILD") != nullptr;
}

// GLib chooses its settings backend and default proxy resolver once per process, so the variables
// have to be in place before the process starts.
TEST(DesktopProxyTest, ServiceCallsFollowTheDesktopsProxySetting) {
    // The GNOME settings in memory, and a dead proxy in the environment that only a direct
    // connection the desktop chose can get past.
    EXPECT_TRUE(testsupport::childTestsPass({.filter = "DesktopProxyChild.*",
                                             .env = {{"ZURORU_PROXY_CHILD", "1"},
                                                     {"XDG_CURRENT_DESKTOP", "GNOME"},
                                                     {"GSETTINGS_BACKEND", "memory"},
                                                     {"GIO_USE_PROXY_RESOLVER", std::nullopt},
                                                     {"http_proxy", "http://127.0.0.1:9"},
                                                     {"HTTP_PROXY", std::nullopt},
                                                     {"all_proxy", std::nullopt},
                                                     {"ALL_PROXY", std::nullopt},
                                                     {"no_proxy", std::nullopt},
                                                     {"NO_PROXY", std::nullopt}}}));
}

TEST(DesktopProxyChild, ServiceCallsGoThroughTheProxyTheDesktopSets) {
    if (!inProxyChild()) GTEST_SKIP() << "runs only in the child the test above starts";
    GSettingsSchemaSource* schemas = g_settings_schema_source_get_default();
    // g_settings_new aborts the program when a schema is missing, so its presence is checked first
    // to fail with a readable message.
    GSettingsSchema* schema =
        schemas ? g_settings_schema_source_lookup(schemas, "org.gnome.system.proxy", TRUE)
                : nullptr;
    ASSERT_TRUE(schema) << "the desktop's proxy settings are not installed "
                           "(gsettings-desktop-schemas, see scripts/setup)";
    g_settings_schema_unref(schema);

    testsupport::DevService service;
    ForwardingProxy proxy;
    GSettings* settings = g_settings_new("org.gnome.system.proxy");
    GSettings* http = g_settings_new("org.gnome.system.proxy.http");
    // Replaces the schema's default list, which leaves out the 127 range as well and would send
    // both cases direct.
    const char* const ignored[] = {"localhost", nullptr};
    g_settings_set_string(settings, "mode", "manual");
    g_settings_set_strv(settings, "ignore-hosts", ignored);
    g_settings_set_string(http, "host", "127.0.0.1");
    g_settings_set_int(http, "port", proxy.port());
    g_object_unref(http);
    g_object_unref(settings);
    ASSERT_STREQ(G_OBJECT_TYPE_NAME(g_proxy_resolver_get_default()), "GProxyResolverGnome")
        << "GLib's GNOME proxy resolver is missing (glib-networking, see scripts/setup)";

    // From several threads at once, as the device agent, the watcher and the asks call.
    adapters::CurlTransport curl;
    const std::string port = std::to_string(service.port());
    struct Case {
        std::string host;
        bool proxied;
    };
    // Both names reach the same service; only the host text that the settings are matched against
    // differs.
    for (const Case& c : {Case{"127.0.0.1", true}, Case{"localhost", false}}) {
        SCOPED_TRACE(c.host);
        fakes::FakePlatform fake;
        fake.bundle.values = {{"VeskBaseURL", "http://" + c.host + ":" + port},
                              {"CFBundleDisplayName", "Vesk Proxy"}};
        fakes::FakeServer server(fake, &curl);
        server.keychain.setToken(service.newToken());
        // The proxy's list grows over both rounds, so each round looks only at the lines after
        // this mark.
        const size_t before = proxy.requestLines().size();
        std::vector<std::thread> callers;
        // Each thread writes its own slot and the vector never changes size, so no lock is needed.
        std::vector<std::string> failures(4);
        for (size_t i = 0; i < failures.size(); ++i)
            callers.emplace_back([&, i] {
                // An exception leaving a thread would end the whole program, so it is kept as text
                // and checked after the join.
                try {
                    server.api.call("GET", "/jobs", std::nullopt, 15);
                } catch (const std::exception& e) {
                    failures[i] = e.what();
                }
            });
        for (auto& t : callers) t.join();
        for (const auto& failure : failures) EXPECT_EQ(failure, "");
        auto lines = proxy.requestLines();
        lines.erase(lines.begin(), lines.begin() + long(before));
        if (c.proxied) {
            ASSERT_EQ(lines.size(), 4u);
            for (const auto& line : lines)
                EXPECT_EQ(line, "GET http://127.0.0.1:" + port + "/api/vesk?path=%2Fjobs HTTP/1.1");
        } else {
            EXPECT_TRUE(lines.empty()) << lines.front();
        }
    }
    // Two hosts times four callers: every call reached the service, by way of the proxy or not.
    EXPECT_EQ(service.requests("route=/jobs&relay=true").size(), 8u);
}

}  // namespace
