#pragma once
// The command side of the device agent: the actions, the table of command kinds built over
// them, and `execute`, which passes every command through the allow-acting gate and the table,
// logs it, raises the read notice and builds the result object for the service.
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "device/CommandTable.h"
#include "device/DeskActions.h"
#include "device/DeviceServices.h"
#include "device/DeviceTools.h"
#include "device/FileReader.h"
#include "device/OwnerQuestion.h"

namespace zuroru {

class DeviceCommands {
  public:
    DeviceCommands(const DeviceServices& services, DenyList denied, DeviceTools::Options tools);
    DeviceCommands(const DeviceCommands&) = delete;  // the table's handlers point here
    DeviceCommands& operator=(const DeviceCommands&) = delete;

    // Runs one command object; returns the result object. Never throws.
    nlohmann::json execute(const nlohmann::json& command, std::stop_token stop = {}) const;

    const CommandTable& table() const { return table_; }
    std::vector<std::string> capabilities() const { return table_.capabilities(); }
    std::string describe(const std::string& kind, const nlohmann::json& args) const {
        return table_.describe(kind, args);
    }
    Outcome run(const std::string& kind, const nlohmann::json& args,
                std::stop_token stop = {}) const {
        return table_.run(kind, args, stop);
    }
    std::string actingOffMessage() const;

    const DeskActions& desk() const { return desk_; }
    const FileReader& files() const { return files_; }
    const DeviceTools& tools() const { return tools_; }
    const OwnerQuestion& owner() const { return owner_; }

  private:
    CommandTable makeTable() const;
    void addLog(const std::string& text, bool ok) const;

    DeviceServices s_;
    DeskActions desk_;
    FileReader files_;
    DeviceTools tools_;
    OwnerQuestion owner_;
    CommandTable table_;
};

}  // namespace zuroru
