#include "device/DeviceTools.h"

#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "base/Executable.h"
#include "core/PlatformWords.h"
#include "device/DeviceText.h"

namespace zuroru {

using nlohmann::json;

namespace {

// A folder of the action's own, made 0700 so no one else can read or swap its files, and
// removed with everything in it when the action ends, whatever happened.
class PrivateFolder {
  public:
    explicit PrivateFolder(const std::string& root) {
        std::string pattern = root + "/vesk-XXXXXX";
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~PrivateFolder() {
        if (path_.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    bool made() const { return !path_.empty(); }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    static Outcome failure(const std::string& root) {
        return Outcome::failure("could not make a temporary folder in " + root);
    }

  private:
    std::string path_;
};

bool isFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// At most `limit` bytes of the file; absent when it cannot be read.
std::optional<std::string> readBytes(const std::string& path, size_t limit, size_t* total) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(0, std::ios::end);
    auto size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size < 0 || !in) return std::nullopt;
    if (total) *total = size_t(size);
    std::string bytes(std::min(size_t(size), limit), '\0');
    in.read(bytes.data(), std::streamsize(bytes.size()));
    if (in.bad()) return std::nullopt;
    bytes.resize(size_t(in.gcount()));
    return bytes;
}

// The text written to a Shortcut's input file.
std::string inputText(const json& input) {
    if (input.is_string()) return input.get<std::string>();
    if (input.is_boolean()) return input.get<bool>() ? "1" : "0";
    if (input.is_null()) return "";
    return input.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Binary Shortcut output is cut to this much; text is read up to the larger bound.
constexpr size_t maxShortcutRead = 16u << 20;

}  // namespace

std::string DeviceTools::installedShortcutsTool() {
    return base::executableDir().value_or("/usr/lib/zuroru") + "/zuroru-shortcuts";
}

Outcome DeviceTools::screenshot(std::stop_token stop) const {
    const PrivateFolder folder(options_.temporaryRoot);
    if (!folder.made()) return PrivateFolder::failure(options_.temporaryRoot);
    const std::string raw = folder.file("shot.png"), jpeg = folder.file("shot.jpg");

    auto capture =
        processes_.run(captureTool, {"-silent", "-window", "root", raw}, captureTimeout, stop);
    if (capture.code != 0 || !isFile(raw)) {
        std::string detail = !capture.err.empty() ? capture.err
                                                  : withAppName(platformWords().screenshotNeeds,
                                                                options_.displayName);
        return Outcome::failure("screencapture failed (" + std::to_string(capture.code) +
                                "): " + detail);
    }
    // Longer side at most 1600 pixels (never enlarged), JPEG quality 70.
    auto convert = processes_.run(
        convertTool, {raw, "-resize", "1600x1600>", "-quality", "70", jpeg}, convertTimeout, stop);
    const bool useJpeg = convert.code == 0 && isFile(jpeg);

    auto bytes = readBytes(useJpeg ? jpeg : raw, size_t(1) << 30, nullptr);
    if (!bytes) return Outcome::failure("could not read the capture");
    auto size = images_.decodedSize(*bytes).value_or(platform::PixelSize{});
    std::string output = "screenshot " + std::to_string(size.width) + "x" +
                         std::to_string(size.height) + ", " + std::to_string(bytes->size()) +
                         " bytes";
    return Outcome::withAttachment(std::move(output), std::move(*bytes),
                                   useJpeg ? "image/jpeg" : "image/png");
}

Outcome DeviceTools::shortcuts(std::stop_token stop) const {
    auto r = processes_.run(options_.shortcutsTool, {"list"}, listTimeout, stop);
    if (r.code != 0)
        return Outcome::failure("shortcuts list exited " + std::to_string(r.code) + ": " + r.err);
    return Outcome::success(r.out);
}

Outcome DeviceTools::shortcut(const json& args, std::stop_token stop) const {
    auto name = args.find("name");
    if (name == args.end() || !name->is_string() || name->get_ref<const std::string&>().empty())
        return Outcome::failure("args.name is required");

    const PrivateFolder folder(options_.temporaryRoot);
    if (!folder.made()) return PrivateFolder::failure(options_.temporaryRoot);
    const std::string outPath = folder.file("output");
    std::vector<std::string> arguments = {"run", name->get<std::string>(), "--output-path",
                                          outPath};
    if (auto input = args.find("input"); input != args.end()) {
        const std::string inPath = folder.file("input.txt");
        std::string text = inputText(*input);
        // Written atomically (temporary file and rename); a failure is ignored.
        g_file_set_contents(inPath.c_str(), text.data(), gssize(text.size()), nullptr);
        arguments.insert(arguments.end(), {"--input-path", inPath});
    }

    auto r = processes_.run(options_.shortcutsTool, arguments, shortcutTimeout, stop);
    if (r.code != 0)
        return Outcome::failure("shortcuts exited " + std::to_string(r.code) + ": " +
                                (r.err.empty() ? r.out : r.err));

    size_t total = 0;
    auto bytes = readBytes(outPath, maxShortcutRead, &total);
    if (!bytes) return Outcome::success(r.out.empty() ? "shortcut ran (no output)" : r.out);
    if (auto text = device::decodeText(*bytes, bytes->size() < total))
        return Outcome::success(std::move(*text));
    bytes->resize(std::min(bytes->size(), maxShortcutAttachment));
    return Outcome::withAttachment("shortcut output: " + std::to_string(total) + " bytes",
                                   std::move(*bytes), "application/octet-stream");
}

}  // namespace zuroru
