#pragma once
// User-perceived characters (extended grapheme clusters) of UTF-8 text. Invalid bytes count as
// characters of their own and are kept as they are.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zuroru::base {

size_t graphemeCount(std::string_view utf8);
// The first `count` user-perceived characters (all of the text when it has no more).
std::string graphemePrefix(std::string_view utf8, size_t count);
// Every user-perceived character, in order, as views into `utf8`.
std::vector<std::string_view> graphemes(std::string_view utf8);

}  // namespace zuroru::base
