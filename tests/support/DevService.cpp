#include "support/DevService.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <httplib.h>

#include "support/Artifacts.h"
#include "support/WaitFor.h"

namespace zuroru {

namespace testsupport {

using nlohmann::json;

std::string DevService::Response::header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
    return "";
}

DevService::DevService() {
    const std::string binary = buildDir() + "/vesk-devservice";
    const std::string portFile = dir_ / "port";
    process_ = std::make_unique<ChildProcess>(ChildSpec{
        {binary, "--port", "0", "--port-file", portFile, "--exit-with-parent"}, {}, "", ""});
    const bool started = waitFor(
        [&] {
            std::ifstream in(portFile);
            return (in >> port_) && port_ > 0;
        },
        std::chrono::seconds(30));
    if (!started || !waitFor([&] { return request("GET", "/_dev/health").status == 200; },
                             std::chrono::seconds(30))) {
        throw std::runtime_error("vesk-devservice did not start; its output:\n" +
                                 process_->output());
    }
}

DevService::~DevService() {
    process_->stop();
}

std::string DevService::baseURL() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

DevService::Response DevService::request(const std::string& method, const std::string& target,
                                         const std::optional<json>& body,
                                         const std::multimap<std::string, std::string>& headers,
                                         std::chrono::seconds timeout) const {
    httplib::Client client("127.0.0.1", port_);
    client.set_connection_timeout(std::chrono::seconds(10));
    client.set_read_timeout(timeout);
    client.set_keep_alive(false);
    httplib::Request req;
    req.method = method;
    req.path = target;
    for (const auto& [k, v] : headers) req.headers.emplace(k, v);
    if (body) {
        req.body = body->dump();
        req.headers.emplace("Content-Type", "application/json");
    } else if (method == "POST" || method == "PUT" || method == "PATCH") {
        req.headers.emplace("Content-Length", "0");
    }
    Response out;
    auto result = client.send(req);
    if (!result) {
        out.error = httplib::to_string(result.error());
        return out;
    }
    out.status = result->status;
    out.body = result->body;
    out.json = json::parse(out.body, nullptr, false);
    for (const auto& [k, v] : result->headers) out.headers.emplace(k, v);
    return out;
}

std::string DevService::relayTarget(const std::string& serverPath) {
    static const char* hex = "0123456789ABCDEF";
    std::string target = "/api/vesk?path=";
    for (unsigned char c : serverPath) {
        if (std::isalnum(c)) {
            target.push_back(static_cast<char>(c));
        } else {
            target.push_back('%');
            target.push_back(hex[c >> 4]);
            target.push_back(hex[c & 15]);
        }
    }
    return target;
}

DevService::Response DevService::relay(const std::string& method, const std::string& serverPath,
                                       const std::string& token,
                                       const std::optional<json>& body) const {
    std::multimap<std::string, std::string> headers{{"Accept", "application/json"}};
    if (!token.empty()) headers.emplace("Cookie", "vesk_session=" + token);
    return request(method, relayTarget(serverPath), body, headers);
}

json DevService::control(const std::string& method, const std::string& path,
                         const std::optional<json>& body) const {
    const Response r = request(method, path, body);
    if (r.status < 200 || r.status > 299 || r.json.is_discarded()) {
        throw std::runtime_error("control " + method + " " + path + " answered " +
                                 std::to_string(r.status) + " " + r.body + r.error);
    }
    return r.json;
}

std::string DevService::newToken() const {
    return control("POST", "/_dev/tokens")["token"].get<std::string>();
}

void DevService::configureJobs(const json& config) const {
    control("POST", "/_dev/jobs/config", config);
}

void DevService::addFault(const json& fault) const {
    control("POST", "/_dev/faults", fault);
}

void DevService::clearFaults() const {
    control("DELETE", "/_dev/faults");
}

void DevService::reset() const {
    control("POST", "/_dev/reset");
}

json DevService::requests(const std::string& filter) const {
    return control("GET", "/_dev/requests" + (filter.empty() ? "" : "?" + filter))["requests"];
}

void DevService::clearRequests() const {
    control("DELETE", "/_dev/requests");
}

json DevService::waitForRequest(const std::string& filter,
                                std::chrono::milliseconds deadline) const {
    // The service holds the answer until a request matches or the time is up.
    const std::string query =
        (filter.empty() ? "" : filter + "&") + "wait_ms=" + std::to_string(deadline.count());
    const json list = requests(query);
    return list.empty() ? json(nullptr) : list.front();
}

std::string DevService::writeBundle(const std::string& path, const json& overrides) const {
    std::ifstream in(buildDir() + "/bundle.json");
    json bundle = json::parse(in, nullptr, false);
    if (bundle.is_discarded()) bundle = json::object();
    bundle["VeskBaseURL"] = baseURL();
    bundle.update(overrides);
    std::ofstream out(path, std::ios::trunc);
    out << bundle.dump(2) << "\n";
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
    return path;
}

}  // namespace testsupport

}  // namespace zuroru
