#pragma once
// The local route's request: "/macapp" with a query of name=value pairs, and the numeric
// parameters read from it with their clamps and defaults.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zuroru {

using Query = std::map<std::string, std::string>;

namespace route {

// The query of a page-relative path whose path component is exactly "/macapp"; absent when the
// path is another one or does not parse (bytes a URL cannot carry, a malformed escape). A later
// item of the same name replaces an earlier one; "+" stays "+"; an item without "=" has "".
std::optional<Query> parse(std::string_view path);

// The whole value as a floating-point number; absent when missing, empty, not entirely a
// number, or not a number at all (NaN).
std::optional<double> number(const Query& q, const std::string& name);
// The number clamped to [lo, hi], or `fallback` when absent.
double clamped(const Query& q, const std::string& name, double lo, double hi, double fallback);

// The parameters of the route's table.
int64_t window(const Query& q);      // 0...1e9, truncated; below 0 or unparsable: 0
int maxWidth(const Query& q);        // 320...2560, default 1280, truncated
double quality(const Query& q);      // 0.3...0.95, default 0.6
double waitSeconds(const Query& q);  // 0...30, default 8
std::string value(const Query& q, const std::string& name);  // "" when absent

}  // namespace route
}  // namespace zuroru
