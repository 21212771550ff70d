#pragma once
// The reader of "read_file": expands and resolves the path, asks the guard, then lists a folder
// or reads at most the byte cap of a file, as text or as an attachment with its MIME type.
// Runs on the command's task, never on the main thread.
#include <cstddef>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "device/FileGuard.h"
#include "device/Outcome.h"

namespace zuroru {

class FileReader {
  public:
    static constexpr size_t maxReadBytes = 1048576, maxListedNames = 500;

    explicit FileReader(DenyList denied) : denied_(std::move(denied)) {}

    // The deny list of this user's real folders, `appID` naming the application's own.
    static DenyList userDenyList(const std::string& appID);

    // args: "path" (string), "max_bytes" (integer, optional).
    Outcome read(const nlohmann::json& args) const;
    std::optional<std::string> refusal(const std::string& path) const {
        return FileGuard::refusal(path, denied_);
    }
    const DenyList& denied() const { return denied_; }

    // Reads from `fd` until its end or `limit` bytes into `bytes`; 0, or the error number. The
    // buffer starts at `reportedSize` (the size the file reports, 0 when it reports none) and
    // grows only as the file turns out longer, so a small file never costs the whole cap.
    static int readUpTo(int fd, size_t limit, size_t reportedSize, std::string& bytes);

  private:
    Outcome listFolder(const std::string& resolved) const;
    Outcome readRegularFile(const std::string& resolved, size_t limit) const;
    std::optional<std::string> refusalOfOpened(int fd) const;

    DenyList denied_;
};

}  // namespace zuroru
