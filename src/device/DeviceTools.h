#pragma once
// The actions carried out by system tools: the screenshot (capture, then scale and convert to
// JPEG) and the Shortcuts listing and run, through the Shortcuts runner. Each action keeps its
// temporary files in a folder of its own (0700) and removes it before it returns.
#include <cstddef>
#include <stop_token>
#include <string>

#include <nlohmann/json.hpp>

#include "device/Outcome.h"
#include "platform/ImageDecoder.h"
#include "platform/ProcessRunner.h"

namespace zuroru {

class DeviceTools {
  public:
    static constexpr const char* captureTool = "/usr/bin/import";
    static constexpr const char* convertTool = "/usr/bin/convert";
    static constexpr double captureTimeout = 30, convertTimeout = 30;
    static constexpr double listTimeout = 60, shortcutTimeout = 300;
    static constexpr size_t maxShortcutAttachment = 1048576;

    struct Options {
        std::string shortcutsTool;  // the Shortcuts runner
        std::string temporaryRoot;  // where the actions make their private folders
        std::string displayName;    // named in the screen-capture hint
    };

    DeviceTools(platform::ProcessRunner& processes, platform::ImageDecoder& images, Options options)
        : processes_(processes), images_(images), options_(std::move(options)) {}

    // The Shortcuts runner installed beside the application's executable.
    static std::string installedShortcutsTool();

    Outcome screenshot(std::stop_token stop = {}) const;
    Outcome shortcuts(std::stop_token stop = {}) const;
    // args: "name" (string), "input" (any JSON value, optional).
    Outcome shortcut(const nlohmann::json& args, std::stop_token stop = {}) const;

    const Options& options() const { return options_; }

  private:
    platform::ProcessRunner& processes_;
    platform::ImageDecoder& images_;
    Options options_;
};

}  // namespace zuroru
