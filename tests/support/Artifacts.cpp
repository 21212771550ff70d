/*
 * Works out the build, artifacts and logs folders, letting the environment override the defaults,
 * and saves screenshots among the artifacts. The artifacts and logs folders are created on each
 * request, which changes nothing when they exist.
 */
#include "support/Artifacts.h"

#include <cstdlib>
#include <filesystem>

#include "support/ChildProcess.h"

namespace zuroru {

namespace testsupport {

std::string buildDir() {
    // A variable that is set but empty counts as unset.
    if (const char* dir = std::getenv("ZURORU_BUILD_DIR"); dir && *dir) return dir;
#ifdef ZURORU_BUILD_DIR
    return ZURORU_BUILD_DIR;
#else
    return "build";
#endif
}

std::string artifactsDir() {
    const char* chosen = std::getenv("ZURORU_ARTIFACTS_DIR");
    const std::string dir = chosen && *chosen ? chosen : buildDir() + "/artifacts";
    std::filesystem::create_directories(dir);
    return dir;
}

std::string logsDir() {
    const std::string dir = artifactsDir() + "/logs";
    std::filesystem::create_directories(dir);
    return dir;
}

std::string screenshot(const std::string& name) {
    const std::string path = artifactsDir() + "/" + name + ".png";
    std::error_code ec;
    // Removing an older picture first means the existence check below can only be met by this run.
    std::filesystem::remove(path, ec);
    try {
        ChildProcess shot({{"import", "-window", "root", path}, {}, "screenshot-" + name, ""});
        const auto code = shot.waitExit(std::chrono::seconds(30));
        if (code != 0 || !std::filesystem::exists(path)) return "";
    } catch (const std::exception&) {
        return "";
    }
    return path;
}

}  // namespace testsupport

}  // namespace zuroru
