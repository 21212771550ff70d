#include "desktopapps/RouteQuery.h"

#include <cmath>
#include <cstdlib>

#include "base/Url.h"

namespace zuroru::route {
namespace {

// What a URL reference may carry literally (RFC 3986 unreserved, sub-delims, ":@/?%#[]").
bool allowedByte(unsigned char c) {
    if (std::isalnum(c)) return true;
    return std::string_view("-._~!$&'()*+,;=:@/?%#[]").find(char(c)) != std::string_view::npos;
}

}  // namespace

std::optional<Query> parse(std::string_view path) {
    for (unsigned char c : path)
        if (!allowedByte(c)) return std::nullopt;
    if (auto hash = path.find('#'); hash != std::string_view::npos) path = path.substr(0, hash);
    std::string_view query;
    bool hasQuery = false;
    if (auto mark = path.find('?'); mark != std::string_view::npos) {
        query = path.substr(mark + 1);
        path = path.substr(0, mark);
        hasQuery = true;
    }
    if (path != "/macapp") return std::nullopt;
    Query items;
    if (!hasQuery || query.empty()) return items;
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string_view::npos) end = query.size();
        std::string_view item = query.substr(start, end - start);
        auto eq = item.find('=');
        auto name = base::percentDecode(item.substr(0, eq));
        std::optional<std::string> val = std::string();
        if (eq != std::string_view::npos) val = base::percentDecode(item.substr(eq + 1));
        if (!name || !val) return std::nullopt;
        if (!item.empty()) items[*name] = *val;
        start = end + 1;
    }
    return items;
}

std::optional<double> number(const Query& q, const std::string& name) {
    auto it = q.find(name);
    if (it == q.end() || it->second.empty()) return std::nullopt;
    const std::string& text = it->second;
    if (std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || std::isnan(v)) return std::nullopt;
    return v;
}

double clamped(const Query& q, const std::string& name, double lo, double hi, double fallback) {
    auto v = number(q, name);
    if (!v) return fallback;
    return std::min(std::max(*v, lo), hi);
}

int64_t window(const Query& q) {
    auto v = number(q, "window");
    if (!v || *v < 0) return 0;
    return int64_t(std::trunc(std::min(*v, 1e9)));
}

int maxWidth(const Query& q) {
    return int(std::trunc(clamped(q, "max_width", 320, 2560, 1280)));
}

double quality(const Query& q) {
    return clamped(q, "quality", 0.3, 0.95, 0.6);
}

double waitSeconds(const Query& q) {
    return clamped(q, "wait", 0, 30, 8);
}

std::string value(const Query& q, const std::string& name) {
    auto it = q.find(name);
    return it == q.end() ? "" : it->second;
}

}  // namespace zuroru::route
