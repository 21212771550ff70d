#include "device/CommandTable.h"

namespace zuroru {

std::vector<std::string> CommandTable::capabilities() const {
    std::vector<std::string> kinds;
    for (const auto& k : kinds_) kinds.push_back(k.kind);
    return kinds;
}

const CommandKind* CommandTable::find(const std::string& kind) const {
    for (const auto& k : kinds_)
        if (k.kind == kind) return &k;
    return nullptr;
}

std::string CommandTable::describe(const std::string& kind, const nlohmann::json& args) const {
    if (const auto* k = find(kind)) return k->label(args);
    return "Vesk asked for \u201c" + kind + "\u201d";
}

Outcome CommandTable::run(const std::string& kind, const nlohmann::json& args,
                          std::stop_token stop) const {
    if (const auto* k = find(kind)) return k->handler(args, stop);
    return Outcome::failure("unknown command kind " + kind);
}

}  // namespace zuroru
