#pragma once
// The session keyring as any other Secret Service client sees it: through the standard tool, a
// process of its own.
#include <sstream>
#include <string>
#include <vector>

#include "support/Tool.h"

namespace zuroru {

namespace testsupport {

// The secret of every item stored under `service` and `account` (unlocking none).
inline std::vector<std::string> keyringSecrets(const std::string& service,
                                               const std::string& account = "vesk_session") {
    std::istringstream lines(
        commandOutput({"secret-tool", "search", "--all", "service", service, "account", account}));
    std::vector<std::string> secrets;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("secret = ", 0) == 0) secrets.push_back(line.substr(9));
    return secrets;
}

}  // namespace testsupport

}  // namespace zuroru
