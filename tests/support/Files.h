#pragma once
// Whole-file reads and writes for tests (binary, so bytes come back exactly as written).
#include <fstream>
#include <sstream>
#include <string>

namespace zuroru {

namespace testsupport {

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace testsupport

}  // namespace zuroru
