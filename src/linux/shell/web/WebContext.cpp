/*
 * Creates the one web context of the process, with its data folders, cookie store, sandbox setting
 * and page extension. The first webContext call does all the work, and later calls return the same
 * context. Neither a sandbox left off nor an absent extension stops it: both are logged as errors
 * and the context is still returned.
 */
#include "linux/shell/web/WebContext.h"

#include <unistd.h>

#include <climits>
#include <vector>

#include "base/Executable.h"
#include "base/Log.h"
#include "linux/adapters/GRef.h"
#include "linux/shell/web/SandboxProbe.h"

namespace zuroru::shell {

// A non-empty environment variable wins, then the folder beside the executable: a program in
// /opt/app gives /opt/app/web-extensions. If the executable's folder is unknown, the path is
// relative to the working directory.
std::string webExtensionsDir() {
    if (const char* dir = g_getenv("ZURORU_WEB_EXTENSIONS_DIR"); dir && *dir) return dir;
    auto dir = base::executableDir();
    return dir ? *dir + "/web-extensions" : "web-extensions";
}

WebKitWebContext* webContext(const std::string& dataDir, const std::string& cacheDir,
                             const BridgeHandlers& handlers) {
    // The arguments count only in the first call; other folders or handlers passed later have no
    // effect.
    static WebKitWebContext* context = nullptr;
    if (context) return context;

    adapters::GRef<WebKitWebsiteDataManager> data{webkit_website_data_manager_new(
        "base-data-directory", dataDir.c_str(), "base-cache-directory", cacheDir.c_str(), nullptr)};
    context = webkit_web_context_new_with_website_data_manager(data.get());
    const std::string cookies = dataDir + "/cookies.sqlite";
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(data.get()), cookies.c_str(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

    // Before the first web process starts. The engine mounts the extensions folder below into
    // the sandbox itself; the extension needs nothing else from the disk (its data comes in the
    // initialisation message).
    const auto sandbox = WebSandbox::choose(probeWebSandbox());
    webkit_web_context_set_sandbox_enabled(context, sandbox.enabled);
    base::log(sandbox.enabled ? base::LogLevel::Default : base::LogLevel::Error, "",
              sandbox.logLine);

    const std::string extensions = webExtensionsDir();
    if (!g_file_test((extensions + "/libzuroru-web-extension.so").c_str(), G_FILE_TEST_EXISTS))
        base::log(base::LogLevel::Error, "",
                  "the page bridge extension is missing from " + extensions +
                      "; the page gets no native bridge");
    webkit_web_context_set_web_extensions_directory(context, extensions.c_str());
    auto names = [](const std::vector<std::string>& list) {
        std::vector<const char*> out;
        for (const auto& s : list) out.push_back(s.c_str());
        // The length is passed explicitly, so the array needs no closing null and an empty list
        // gives an empty array.
        return g_variant_new_strv(out.data(), static_cast<gssize>(out.size()));
    };
    GVariantBuilder init;
    g_variant_builder_init(&init, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&init, "{sv}", "handlers", names(handlers.plain));
    g_variant_builder_add(&init, "{sv}", "replyHandlers", names(handlers.withReply));
    webkit_web_context_set_web_extensions_initialization_user_data(context,
                                                                   g_variant_builder_end(&init));
    return context;
}

}  // namespace zuroru::shell
