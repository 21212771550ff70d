// The file guard as a pure function over any path, for a usual home folder and a home of "/":
// everything under a denied place is refused whatever follows it, the decision ignores case,
// no place denies the whole file system, and a refusal is readable text that names why.
#include <algorithm>
#include <cctype>

#include "FuzzCheck.h"
#include "base/Utf8.h"
#include "device/FileGuard.h"

using namespace zuroru;

namespace {

const DenyList& list(bool rootHome) {
    static const DenyList usual =
        FileGuard::denyList("/home/user", "/home/user/.config/ai.vesk.zuroru",
                            "/home/user/.local/share/ai.vesk.zuroru");
    static const DenyList root =
        FileGuard::denyList("/", "/.config/ai.vesk.zuroru", "/.local/share/ai.vesk.zuroru");
    return rootHome ? root : usual;
}

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

void checkRefusal(const std::optional<std::string>& refusal) {
    if (!refusal) return;
    FUZZ_CHECK(refusal->starts_with("refused: "));
    FUZZ_CHECK(base::isValidUtf8(*refusal));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const DenyList& deny = list(data[0] & 1);
    for (const auto& place : deny.places) FUZZ_CHECK(place.path.size() > 1 && place.path[0] == '/');

    const std::string path(fuzz::text(data + 1, size - 1));
    const auto refusal = FileGuard::refusal(path, deny);
    checkRefusal(refusal);
    FUZZ_CHECK(refusal.has_value() == FileGuard::refusal(upper(path), deny).has_value());

    // The same text below a denied place chosen by the first byte.
    const auto& place = deny.places[(data[0] >> 1) % deny.places.size()];
    const auto inside = path.empty() ? place.path : place.path + "/" + path;
    const auto insideRefusal = FileGuard::refusal(inside, deny);
    FUZZ_CHECK(insideRefusal.has_value());
    checkRefusal(insideRefusal);
    return 0;
}
