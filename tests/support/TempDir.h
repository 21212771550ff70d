#pragma once
// A fresh folder under /tmp for one test (mkdtemp), removed with everything in it afterwards.
#include <stdlib.h>

#include <filesystem>
#include <set>
#include <string>
#include <system_error>

namespace zuroru {

namespace testsupport {

class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zuroru-test-XXXXXX");
        if (!::mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category());
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        // Tests may leave read-only folders behind; give them back before removing.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_directory(ec))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

    // Names of the entries directly inside `relative` (the folder itself by default).
    std::set<std::string> list(const std::string& relative = "") const {
        std::set<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(path_ + "/" + relative, ec))
            names.insert(e.path().filename().string());
        return names;
    }

  private:
    std::string path_;
};

}  // namespace testsupport

}  // namespace zuroru
