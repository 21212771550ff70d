// The preferences file codec over any file text: what it reads it writes back in full (no
// value it accepted is unwritable), the rewritten file reads back to the same values and
// kept unknown entries without problems, and a second rewrite is byte for byte the first.
#include "FuzzCheck.h"
#include "platform/PreferencesCodec.h"

using namespace zuroru;
using platform::PreferencesCodec;

namespace {

// Values compared through their envelopes, so a NaN equals itself.
nlohmann::json envelopes(const PreferencesCodec::Document& document) {
    auto out = nlohmann::json::object();
    for (const auto& [key, value] : document.values) out[key] = PreferencesCodec::encode(value);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    const auto document = PreferencesCodec::parse(fuzz::text(data, size), &error);
    if (!document) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    std::vector<std::string> unwritable;
    const auto written =
        PreferencesCodec::serialize(document->values, document->unknown, &unwritable);
    FUZZ_CHECK(unwritable.empty());

    const auto reread = PreferencesCodec::parse(written);
    FUZZ_CHECK(reread.has_value());
    FUZZ_CHECK(reread->problems.empty());
    FUZZ_CHECK(envelopes(*reread) == envelopes(*document));
    FUZZ_CHECK(reread->unknown == document->unknown);
    FUZZ_CHECK(PreferencesCodec::serialize(reread->values, reread->unknown) == written);
    return 0;
}
