#pragma once
// A fault injected through the control API: for requests whose path matches, wait, then answer
// a fixed status and body or drop the connection, a given number of times or until cleared.
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

namespace devservice {

struct Fault {
    // "relay": matched against the server path behind /api/vesk; "http": against the plain
    // HTTP path of the site (the chat page, for example).
    enum class Where { relay, http };

    std::string path;
    bool prefix = false;
    Where where = Where::relay;
    std::optional<std::string> method;  // absent: any method
    std::optional<int> status;          // absent: no answer of its own (delay only, or drop)
    std::string body;
    std::string contentType = "application/json";
    std::optional<std::string> location;  // a Location header (for redirects)
    int delayMs = 0;
    bool drop = false;
    std::optional<int> times;  // absent: until cleared
    int applied = 0;

    // Reads the control API's description; a string error names what is wrong.
    static std::variant<Fault, std::string> fromJson(const nlohmann::json& j);
    nlohmann::json toJson() const;

    // `path` is the route without query, `full` the same with its query. A fault path that
    // carries a "?" is compared with the full path, otherwise with the route.
    bool matches(Where w, const std::string& method, const std::string& route,
                 const std::string& full) const;
};

}  // namespace devservice
