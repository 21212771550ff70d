#include "Fault.h"

namespace devservice {

using nlohmann::json;

std::variant<Fault, std::string> Fault::fromJson(const json& j) {
    if (!j.is_object()) return std::string("a fault is a JSON object");
    Fault f;
    if (!j.contains("path") || !j["path"].is_string() || j["path"].get<std::string>().empty())
        return std::string("\"path\" must be a non-empty string");
    f.path = j["path"].get<std::string>();
    if (j.contains("match")) {
        if (j["match"] == "prefix") {
            f.prefix = true;
        } else if (j["match"] != "exact") {
            return std::string("\"match\" must be \"prefix\" or \"exact\"");
        }
    }
    if (j.contains("where")) {
        if (j["where"] == "http") {
            f.where = Where::http;
        } else if (j["where"] != "relay") {
            return std::string("\"where\" must be \"relay\" or \"http\"");
        }
    }
    if (j.contains("method") && !j["method"].is_null()) {
        if (!j["method"].is_string()) return std::string("\"method\" must be a string");
        f.method = j["method"].get<std::string>();
    }
    if (j.contains("status") && !j["status"].is_null()) {
        if (!j["status"].is_number_integer() || j["status"] < 100 || j["status"] > 599)
            return std::string("\"status\" must be an HTTP status (100-599)");
        f.status = j["status"].get<int>();
    }
    if (j.contains("body") && !j["body"].is_null()) {
        // A JSON value other than a string is sent as its compact text.
        f.body = j["body"].is_string() ? j["body"].get<std::string>() : j["body"].dump();
    }
    if (j.contains("content_type")) {
        if (!j["content_type"].is_string()) return std::string("\"content_type\" must be a string");
        f.contentType = j["content_type"].get<std::string>();
    }
    if (j.contains("location") && !j["location"].is_null()) {
        if (!j["location"].is_string()) return std::string("\"location\" must be a string");
        f.location = j["location"].get<std::string>();
    }
    if (j.contains("delay_ms")) {
        if (!j["delay_ms"].is_number_integer() || j["delay_ms"] < 0 || j["delay_ms"] > 600000)
            return std::string("\"delay_ms\" must be an integer from 0 to 600000");
        f.delayMs = j["delay_ms"].get<int>();
    }
    if (j.contains("drop")) {
        if (!j["drop"].is_boolean()) return std::string("\"drop\" must be true or false");
        f.drop = j["drop"].get<bool>();
    }
    if (j.contains("times") && !j["times"].is_null()) {
        if (!j["times"].is_number_integer() || j["times"] < 1)
            return std::string("\"times\" must be a positive integer");
        f.times = j["times"].get<int>();
    }
    if (!f.status && !f.drop && f.delayMs == 0)
        return std::string("a fault needs \"status\", \"drop\" or \"delay_ms\"");
    return f;
}

json Fault::toJson() const {
    json j = {{"path", path},
              {"match", prefix ? "prefix" : "exact"},
              {"where", where == Where::relay ? "relay" : "http"},
              {"method", method ? json(*method) : json(nullptr)},
              {"status", status ? json(*status) : json(nullptr)},
              {"body", body},
              {"content_type", contentType},
              {"location", location ? json(*location) : json(nullptr)},
              {"delay_ms", delayMs},
              {"drop", drop},
              {"times", times ? json(*times) : json(nullptr)},
              {"applied", applied}};
    return j;
}

bool Fault::matches(Where w, const std::string& m, const std::string& route,
                    const std::string& full) const {
    if (w != where) return false;
    if (method && *method != m) return false;
    const std::string& subject = path.find('?') != std::string::npos ? full : route;
    return prefix ? subject.compare(0, path.size(), path) == 0 : subject == path;
}

}  // namespace devservice
