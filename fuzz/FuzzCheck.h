#pragma once
// What a fuzz target asserts. Unlike assert() it holds in release builds too, so the corpus
// replay in the unit tests checks the same invariants as the sanitized fuzzing run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: invariant failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

namespace zuroru::fuzz {

inline std::string_view text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The input cut at `separator` (for targets that take several strings).
inline std::vector<std::string> split(std::string_view input, char separator) {
    std::vector<std::string> parts;
    for (;;) {
        auto at = input.find(separator);
        parts.emplace_back(input.substr(0, at));
        if (at == std::string_view::npos) return parts;
        input.remove_prefix(at + 1);
    }
}

}  // namespace zuroru::fuzz
