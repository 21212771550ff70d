// Url::parse over any text: the text form of a parsed URL parses back to the same URL, the
// scheme is lower case, the text form carries no control characters or spaces, and the
// percent codec round-trips.
#include "base/Url.h"
#include "FuzzCheck.h"

using namespace zuroru;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto input = fuzz::text(data, size);
    FUZZ_CHECK(base::percentDecode(base::percentEncode(input)) == std::string(input));
    FUZZ_CHECK(base::percentDecode(base::percentEncodeQueryValue(input)) == std::string(input));

    const auto url = base::Url::parse(input);
    if (!url) return 0;
    FUZZ_CHECK(url->scheme == base::asciiLower(url->scheme));
    const auto written = url->str();
    for (unsigned char c : written) FUZZ_CHECK(c > 0x20 && c < 0x7f);
    const auto again = base::Url::parse(written);
    FUZZ_CHECK(again && *again == *url);
    FUZZ_CHECK(again->str() == written);
    // Query items never fail, whatever the name.
    if (url->hasQuery) {
        auto name = url->query.substr(0, url->query.find('='));
        (void)url->queryItem(name);
        (void)url->queryItem(input);
    }
    return 0;
}
