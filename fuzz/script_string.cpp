// The one way native text enters a page script: whatever the text, the literal is a single
// double-quoted string that does not end early, spans one line, cannot close a <script>
// element, and reads back as the text itself.
#include <nlohmann/json.hpp>
#include "FuzzCheck.h"

#include "base/Utf8.h"
#include "web/Bridge.h"

using namespace zuroru;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto input = fuzz::text(data, size);
    const auto literal = Bridge::jsString(input);
    FUZZ_CHECK(literal.size() >= 2 && literal.front() == '"' && literal.back() == '"');
    // Walk the literal as a script engine would: the only unescaped quote is the last byte.
    for (size_t i = 1; i + 1 < literal.size(); ++i) {
        const unsigned char c = literal[i];
        FUZZ_CHECK(c >= 0x20 && c != '"');
        if (c == '\\') {
            ++i;
            FUZZ_CHECK(i + 1 < literal.size());
        }
    }
    FUZZ_CHECK(literal.find("</") == std::string::npos);
    nlohmann::json back;
    try {
        back = nlohmann::json::parse(literal);
    } catch (const nlohmann::json::exception&) {
        FUZZ_CHECK(false);
    }
    FUZZ_CHECK(back.is_string());
    const auto& decoded = back.get_ref<const std::string&>();
    // Text that is not UTF-8 gives the empty literal; all other text comes back as it was.
    FUZZ_CHECK(decoded == (base::isValidUtf8(input) ? std::string(input) : std::string()));
    return 0;
}
