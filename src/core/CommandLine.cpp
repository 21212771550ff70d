/*
 * Sorts the arguments of one launch into a single Invocation. The rules are tried in order and the
 * first match decides: no arguments, a verb in first place, an option anywhere, then links. What
 * fits no rule becomes Usage, with a message that lists the commands.
 */
#include "core/CommandLine.h"

namespace zuroru {

namespace {
const std::string commands =
    "  zuroru                 start the application (or show its window)\n"
    "  zuroru LINK...         open zuroru: links in the application\n"
    "  zuroru ask QUESTION    ask Vesk and print the answer\n"
    "  zuroru send TEXT       send text to Vesk as a new job\n"
    "  zuroru send-selection  ask Vesk about the selected text in the Ask panel\n"
    "  zuroru --help          show the options\n"
    "  zuroru --version       show the version\n";
// Built from `commands`, which must stay defined above it: strings at namespace scope in one
// source file are initialized in order of definition.
const std::string usageText = "Usage:\n" + commands;
const std::string commandsText = "Commands:\n" + commands;

// The option parser's help options ("-h", "--help", "--help-all", ...) and "--version".
bool printsOnly(const std::string& arg) {
    return arg == "-h" || arg == "-?" || arg == "--help" || arg.rfind("--help-", 0) == 0 ||
           arg == "-v" || arg == "--version";
}
}  // namespace

const char* commandsHelp() {
    return commandsText.c_str();
}

Invocation parseCommandLine(const std::vector<std::string>& args) {
    Invocation inv;
    if (args.empty()) return inv;
    const std::string& verb = args[0];
    if (verb == "ask" || verb == "send") {
        // Verbs come before the option scan, so "ask --help" asks the question "--help". An
        // unquoted question of two words makes 3 arguments and gets the usage text.
        if (args.size() != 2 || args[1].empty()) {
            inv.kind = Invocation::Kind::Usage;
            inv.usage = "zuroru " + verb + " needs exactly one non-empty argument.\n" + usageText;
            return inv;
        }
        inv.kind = verb == "ask" ? Invocation::Kind::Ask : Invocation::Kind::Send;
        inv.text = args[1];
        return inv;
    }
    // With further arguments the verb is not matched here and, having no colon, ends as an unknown
    // argument unless one of the arguments starts with "-".
    if (verb == "send-selection" && args.size() == 1) {
        inv.kind = Invocation::Kind::SendSelection;
        return inv;
    }
    if (verb == "help") {
        inv.kind = Invocation::Kind::Usage;
        inv.usage = usageText;
        return inv;
    }
    for (const auto& a : args) {
        if (a.rfind("-", 0) == 0) {
            inv.kind = Invocation::Kind::Options;
            inv.usage = "Unknown option: " + a + "\n" + usageText;
            for (const auto& option : args) {
                if (option == "--") break;  // what follows is not an option
                inv.printsOnly = inv.printsOnly || printsOnly(option);
            }
            return inv;
        }
    }
    for (const auto& a : args) {
        // A colon is all that marks a link here, and one argument without it rejects the whole
        // list.
        if (a.find(':') == std::string::npos) {
            inv.kind = Invocation::Kind::Usage;
            inv.usage = "Unknown argument: " + a + "\n" + usageText;
            return inv;
        }
    }
    inv.kind = Invocation::Kind::OpenLinks;
    inv.links = args;
    return inv;
}

bool isAction(const Invocation& inv) {
    return inv.kind == Invocation::Kind::Ask || inv.kind == Invocation::Kind::Send;
}

}  // namespace zuroru
