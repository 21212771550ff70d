#pragma once
// The command kinds the agent offers, as one table: each kind's label for the action log, its
// handler, and whether a successful run raises a read notice. The capability list announced at
// registration is the table's kinds in order.
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "device/Outcome.h"

namespace zuroru {

struct CommandKind {
    std::string kind;
    std::function<std::string(const nlohmann::json& args)> label;
    std::function<Outcome(const nlohmann::json& args, std::stop_token stop)> handler;
    bool raisesReadNotice = false;
};

class CommandTable {
  public:
    explicit CommandTable(std::vector<CommandKind> kinds) : kinds_(std::move(kinds)) {}

    std::vector<std::string> capabilities() const;
    // The kind's row (exact, case-sensitive), or null.
    const CommandKind* find(const std::string& kind) const;
    // The log label; "Vesk asked for “kind”" for a kind not in the table.
    std::string describe(const std::string& kind, const nlohmann::json& args) const;
    // The kind's handler; "unknown command kind …" for a kind not in the table.
    Outcome run(const std::string& kind, const nlohmann::json& args,
                std::stop_token stop = {}) const;

  private:
    std::vector<CommandKind> kinds_;
};

}  // namespace zuroru
