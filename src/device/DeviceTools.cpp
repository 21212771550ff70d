#include "device/DeviceTools.h"

#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include <fstream>
#include <optional>
#include <vector>

#include "base/Executable.h"
#include "base/Uuid.h"
#include "device/DeviceText.h"

namespace zuroru {

using nlohmann::json;

namespace {

// Removes the named temporary files when the action ends, whatever happened.
struct TemporaryFiles {
    std::vector<std::string> paths;
    ~TemporaryFiles() {
        for (const auto& p : paths) ::unlink(p.c_str());
    }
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
    const std::string uuid = base::newUuid();
    const std::string raw = options_.temporaryRoot + "/vesk-shot-" + uuid + ".png";
    const std::string jpeg = options_.temporaryRoot + "/vesk-shot-" + uuid + ".jpg";
    TemporaryFiles cleanup{{raw, jpeg}};

    auto capture =
        processes_.run(captureTool, {"-silent", "-window", "root", raw}, captureTimeout, stop);
    if (capture.code != 0 || !isFile(raw)) {
        std::string detail = !capture.err.empty()
                                 ? capture.err
                                 : "grant " + options_.displayName +
                                       " Screen Recording in System Settings > Privacy & Security";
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

    const std::string outPath = options_.temporaryRoot + "/vesk-sc-out-" + base::newUuid();
    TemporaryFiles cleanup{{outPath}};
    std::vector<std::string> arguments = {"run", name->get<std::string>(), "--output-path",
                                          outPath};
    if (auto input = args.find("input"); input != args.end()) {
        const std::string inPath =
            options_.temporaryRoot + "/vesk-sc-in-" + base::newUuid() + ".txt";
        cleanup.paths.push_back(inPath);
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
    if (auto text = device::decodeText(*bytes)) return Outcome::success(std::move(*text));
    bytes->resize(std::min(bytes->size(), maxShortcutAttachment));
    return Outcome::withAttachment("shortcut output: " + std::to_string(total) + " bytes",
                                   std::move(*bytes), "application/octet-stream");
}

}  // namespace zuroru
