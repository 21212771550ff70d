/*
 * Splits UTF-8 text into user-perceived characters with ICU's character break iterator. One walk
 * steps over the boundaries, and the public functions differ only in the limit they give it and in
 * which of its results they use: the count, the last end offset or the callback. Offsets are
 * bytes, because ICU reads the UTF-8 in place through a UText.
 */
#include "base/Graphemes.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>

namespace zuroru::base {
namespace {

// Byte offset just after the first `limit` clusters, and how many clusters that covers.
struct Walk {
    size_t clusters = 0;
    size_t end = 0;
};

// `each` sees every cluster's end offset in turn.
Walk walk(std::string_view utf8, size_t limit, const std::function<void(size_t)>& each = nullptr) {
    Walk result;
    if (utf8.empty() || limit == 0) return result;
    UErrorCode status = U_ZERO_ERROR;
    UText* text = utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status);
    std::unique_ptr<UText, decltype(&utext_close)> textGuard(text, &utext_close);
    UBreakIterator* it = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    // Declared after textGuard, so the iterator is closed before the text it reads.
    std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> itGuard(it, &ubrk_close);
    if (U_SUCCESS(status)) ubrk_setUText(it, text, &status);
    if (U_FAILURE(status)) {
        // Without break rules, fall back to counting bytes rather than failing.
        result.clusters = std::min(limit, utf8.size());
        result.end = result.clusters;
        for (size_t i = 1; each && i <= result.end; ++i) each(i);
        return result;
    }
    ubrk_first(it);
    // Each boundary ends one cluster: "e" followed by a combining acute accent (1 + 2 bytes) gives
    // one cluster with end 3.
    for (int32_t next = ubrk_next(it); next != UBRK_DONE; next = ubrk_next(it)) {
        ++result.clusters;
        result.end = static_cast<size_t>(next);
        if (each) each(result.end);
        if (result.clusters == limit) break;
    }
    return result;
}

}  // namespace

size_t graphemeCount(std::string_view utf8) {
    return walk(utf8, SIZE_MAX).clusters;
}

std::string graphemePrefix(std::string_view utf8, size_t count) {
    // A count of 0 leaves end at 0, so the result is empty; a count past the last cluster leaves
    // end at the text's size.
    return std::string(utf8.substr(0, walk(utf8, count).end));
}

std::vector<std::string_view> graphemes(std::string_view utf8) {
    std::vector<std::string_view> out;
    size_t start = 0;
    walk(utf8, SIZE_MAX, [&](size_t end) {
        out.push_back(utf8.substr(start, end - start));
        start = end;
    });
    return out;
}

}  // namespace zuroru::base
