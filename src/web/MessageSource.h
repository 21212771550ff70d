#pragma once
// The application's own check of where a page message came from. The web-process extension
// reports the committed address of the document that posted; the application holds it against
// the main frame's document it saw committed itself. A web process that misreports its
// documents, or a message of a document that has since been replaced, reaches no handler.
#include <string>
#include <string_view>

namespace zuroru {

namespace MessageSource {

struct Verdict {
    bool accepted = false;
    std::string refusal;  // the log line, when refused
};

// `reported`: the document address the extension sent with the message; `committed`: the main
// frame's committed address as the application saw it ("" before the first commit). Only the
// very same address is accepted: the two name one document, so any difference is another one.
Verdict judge(std::string_view handler, std::string_view reported, std::string_view committed);

}  // namespace MessageSource

}  // namespace zuroru
