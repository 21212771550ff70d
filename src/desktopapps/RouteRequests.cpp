#include "desktopapps/RouteRequests.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "base/Graphemes.h"

namespace zuroru::route {
namespace {

std::string appOf(const Query& q) {
    return value(q, "app");
}

bool isInteger(const std::string& text) {
    if (text.empty()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool sign = i == 0 && (text[i] == '-' || text[i] == '+') && text.size() > 1;
        if (!std::isdigit(static_cast<unsigned char>(text[i])) && !sign) return false;
    }
    return true;
}

}  // namespace

FrameRequest frameRequest(const Query& q) {
    return {appOf(q), window(q), maxWidth(q), quality(q)};
}

LaunchRequest launchRequest(const Query& q, InputMode chosen) {
    const std::string focus = q.contains("focus") ? q.at("focus") : word(chosen);
    return {appOf(q), value(q, "path"), value(q, "activate") == "1" && focus == "front",
            waitSeconds(q)};
}

QuitRequest quitRequest(const Query& q) {
    return {appOf(q), value(q, "force") == "1"};
}

InputMode inputMode(const Query& q, InputMode chosen) {
    const std::string focus = value(q, "focus");
    if (focus == "front") return InputMode::front;
    if (focus == "inside") return InputMode::inside;
    return chosen;
}

ScreenPoint toPoints(const Query& q, const std::optional<FrameGeometry>& last) {
    auto param = [&](const char* name, double lo, double hi) -> std::optional<double> {
        auto v = number(q, name);
        if (!v) return std::nullopt;
        return std::min(std::max(*v, lo), hi);
    };
    const double fw = param("w", 0, 10000).value_or(last ? last->fw : 0);
    const double fh = param("h", 0, 10000).value_or(last ? last->fh : 0);
    const double ww = last ? last->ww : fw, wh = last ? last->wh : fh;
    const double sx = fw > 0 ? ww / fw : 1, sy = fh > 0 ? wh / fh : 1;
    const double x = param("x", -1e6, 1e6).value_or(fw * 0.5);
    const double y = param("y", -1e6, 1e6).value_or(fh * 0.5);
    return {x * sx, y * sy};
}

PointerRequest pointerRequest(const Query& q, const std::optional<FrameGeometry>& last) {
    const ScreenPoint p = toPoints(q, last);
    PointerRequest r{appOf(q), window(q), p.x, p.y};
    if (value(q, "button") == "right") r.button = platform::MouseButton::secondary;
    r.count = int(std::trunc(clamped(q, "n", 1, 3, 1)));
    r.nth = int(std::trunc(clamped(q, "nth", 0, 3, 0)));
    return r;
}

ScrollRequest scrollRequest(const Query& q, const std::optional<FrameGeometry>& last) {
    const ScreenPoint p = toPoints(q, last);
    return {appOf(q),
            window(q),
            p.x,
            p.y,
            clamped(q, "dx", -5000, 5000, 0),
            clamped(q, "dy", -5000, 5000, 0)};
}

TypeRequest typeRequest(const Query& q) {
    return {appOf(q), window(q), std::string(base::graphemePrefix(value(q, "text"), 4000))};
}

KeyRequest keyRequest(const Query& q) {
    KeyRequest r{appOf(q), window(q), q.contains("key") ? q.at("key") : value(q, "name")};
    const std::string mods = value(q, "mods");
    r.mods = mods;
    if (isInteger(mods)) {
        try {
            r.mods = std::stoll(mods);
        } catch (const std::out_of_range&) {
            // Too large for a mask: it reaches the key operation as text.
        }
    }
    return r;
}

}  // namespace zuroru::route
