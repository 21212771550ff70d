#pragma once
// What one launch of the executable asks for: show the application, open links, carry out a
// command-line action ("ask", "send"), or send the selected text to the Ask panel.
#include <string>
#include <vector>

namespace zuroru {

struct Invocation {
    enum class Kind { Show, OpenLinks, Ask, Send, SendSelection, Usage };
    Kind kind = Kind::Show;
    std::string text;                // the question or text of an action
    std::vector<std::string> links;  // for OpenLinks
    std::string usage;               // for Usage: the message for standard error
};

// `args` excludes the program name.
Invocation parseCommandLine(const std::vector<std::string>& args);
bool isAction(const Invocation& invocation);

}  // namespace zuroru
