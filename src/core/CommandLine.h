#pragma once
// What one launch of the executable asks for: show the application, open links, carry out a
// command-line action ("ask", "send", "send-selection"), or options ("--help", "--version",
// GApplication's own), which the application's option parser reads.
#include <string>
#include <vector>

namespace zuroru {

struct Invocation {
    enum class Kind { Show, OpenLinks, Ask, Send, SendSelection, Options, Usage };
    Kind kind = Kind::Show;
    std::string text;                // the question or text of an action
    std::vector<std::string> links;  // for OpenLinks
    std::string usage;               // for Usage: the message for standard error
    // For Options: "--help" or "--version" is among them, so the option parser only prints
    // and ends; nothing else need exist.
    bool printsOnly = false;
};

// `args` excludes the program name.
Invocation parseCommandLine(const std::vector<std::string>& args);
// The commands and links, for the usage message and the end of "--help".
const char* commandsHelp();
bool isAction(const Invocation& invocation);

}  // namespace zuroru
