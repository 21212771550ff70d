// The command line over any arguments (the input cut at NUL bytes): every launch gets exactly
// one reading; a refusal always explains itself; an action carries its one non-empty text;
// links are opened only when every argument looks like a link.
#include "FuzzCheck.h"
#include "core/CommandLine.h"

using namespace zuroru;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args;
    if (size > 0) args = fuzz::split(fuzz::text(data, size), '\0');
    const auto inv = parseCommandLine(args);
    using Kind = Invocation::Kind;

    FUZZ_CHECK(isAction(inv) == (inv.kind == Kind::Ask || inv.kind == Kind::Send));
    FUZZ_CHECK((inv.kind == Kind::Usage || inv.kind == Kind::Options) == !inv.usage.empty());
    if (args.empty()) FUZZ_CHECK(inv.kind == Kind::Show);
    if (isAction(inv)) {
        FUZZ_CHECK(args.size() == 2 && !inv.text.empty() && inv.text == args[1]);
        FUZZ_CHECK(inv.links.empty());
    }
    if (inv.kind == Kind::OpenLinks) {
        FUZZ_CHECK(inv.links == args);
        for (const auto& link : inv.links)
            FUZZ_CHECK(link.find(':') != std::string::npos && !link.starts_with('-'));
    } else {
        FUZZ_CHECK(inv.links.empty());
    }
    return 0;
}
