// The static value helpers of SessionWatcher.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "base/Graphemes.h"
#include "core/AppConfig.h"
#include "watcher/SessionWatcher.h"

namespace zuroru {

namespace {

// Copies the stretches between matches in one pass from left to right. Text that a removal brings
// together is not searched again: taking "**" out of "a***b" leaves "a*b". `what` must not be
// empty, since an empty match would keep `from` in place and the loop would not end.
std::string removeAll(std::string text, std::string_view what) {
    std::string out;
    out.reserve(text.size());
    size_t from = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, from)) {
        out.append(text, from, at - from);
        from = at + what.size();
    }
    out.append(text, from);
    return out;
}

// The White_Space property: spaces, tabs and every line break (U+000A-000D, U+0085, U+2028-9).
bool isSpaceOrNewline(UChar32 c) {
    // The ICU macros yield a negative value for ill-formed UTF-8, so a broken byte counts as text
    // and stops the trim.
    return c >= 0 && u_isUWhiteSpace(c);
}

// Trims Unicode white space and line breaks at both ends.
std::string trimmed(const std::string& text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        if (!isSpaceOrNewline(c)) break;
        start = next;
    }
    // When the text is all white space, `start` has already reached `length`, so this loop is
    // skipped and the result is empty. U8_PREV steps back over a whole code point, so a multi-byte
    // space is dropped in one piece.
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(s, start, previous, c);
        if (!isSpaceOrNewline(c)) break;
        end = previous;
    }
    return text.substr(start, end - start);
}

std::string numberText(const nlohmann::json& value) {
    // Integers skip the double below, which would lose digits beyond 2^53.
    if (value.is_number_integer() || value.is_number_unsigned()) return value.dump();
    double d = value.get<double>();
    // A whole number reads as an integer ("5", not "5.0"), as the service writes ids and counts.
    if (std::trunc(d) == d && std::fabs(d) < 1e15) return std::to_string(static_cast<int64_t>(d));
    return value.dump();
}

}  // namespace

const nlohmann::json& SessionWatcher::member(const nlohmann::json& value, std::string_view key) {
    // Static because the function returns a reference, which must outlive the call. A found member
    // is a reference into `value` instead, so the caller has to keep `value` alive while using it.
    static const nlohmann::json absent;
    if (!value.is_object()) return absent;
    auto it = value.find(key);
    return it == value.end() ? absent : *it;
}

std::optional<std::string> SessionWatcher::string(const nlohmann::json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "1" : "0";
    if (value.is_number()) return numberText(value);
    return std::nullopt;
}

std::optional<int64_t> SessionWatcher::integer(const nlohmann::json& value) {
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    // is_number_integer() is also true for unsigned values. They are kept out here so that the
    // next branch can refuse those above INT64_MAX instead of letting them wrap.
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<int64_t>();
    if (value.is_number_unsigned()) {
        auto u = value.get<uint64_t>();
        if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<int64_t>(u);
    }
    if (value.is_number_float()) {
        // 2.9 becomes 2 and -2.9 becomes -2. The range test is written as a negation so that NaN,
        // which fails both comparisons, also comes back absent.
        double d = std::trunc(value.get<double>());
        // 2^63 itself does not fit; every double below it in magnitude does.
        if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return std::nullopt;
        return static_cast<int64_t>(d);
    }
    if (!value.is_string()) return std::nullopt;
    const auto& text = value.get_ref<const std::string&>();
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    // from_chars accepts a minus sign of its own, so without this check "+-5" would read as -5.
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    // Parse with the sign in place so INT64_MIN fits.
    std::string signedDigits = (negative ? "-" : "") + std::string(digits);
    int64_t result = 0;
    auto [end, error] =
        std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), result);
    // With only digits left, overflow is what fails here: "9223372036854775808" is absent, while
    // the same digits after "-" give INT64_MIN.
    if (error != std::errc() || end != signedDigits.data() + signedDigits.size())
        return std::nullopt;
    return result;
}

std::string SessionWatcher::plain(const std::string& text, const std::string& fallback) {
    constexpr size_t limit = 120;
    // Marks go before the trim, because removing them can expose a space: "# Title" becomes "
    // Title", then "Title". A single "*" stays, as in "2 * 3".
    auto cleaned = trimmed(removeAll(removeAll(removeAll(text, "**"), "`"), "#"));
    if (cleaned.empty()) return fallback;
    auto head = base::graphemePrefix(cleaned, limit);
    if (head.size() == cleaned.size()) return cleaned;
    return head + "\u2026";
}

}  // namespace zuroru
