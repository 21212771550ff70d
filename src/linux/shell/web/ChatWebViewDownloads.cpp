// Downloads: each gets a fresh, exclusively created file in the download folder before the
// engine writes (WebKitGTK deletes an existing destination when it refuses to overwrite it).
// Failures and downloads that end short of their announced length are logged.
#include <glib/gstdio.h>

#include "linux/adapters/GOwned.h"
#include "linux/shell/web/ChatWebView.h"
#include "web/Downloads.h"

namespace zuroru::shell {

namespace {

struct DownloadState {
    std::string path;
    bool failed = false;
};

DownloadState* stateOf(WebKitDownload* download) {
    return static_cast<DownloadState*>(g_object_get_data(G_OBJECT(download), "zuroru-download"));
}

void logFailure(const std::string& description) {
    WebViewController::downloadFailed(description);
}

gboolean decideDestination(WebKitDownload* download, gchar* suggested, gpointer) {
    const std::string folder = Downloads::folder();
    auto path = Downloads::reserve(folder, suggested ? suggested : "");
    if (!path) {
        stateOf(download)->failed = true;
        logFailure("no file could be created in " + folder);
        webkit_download_cancel(download);
        return TRUE;
    }
    stateOf(download)->path = *path;
    // An absolute path always makes a URI.
    adapters::GChars uri{g_filename_to_uri(path->c_str(), nullptr, nullptr)};
    // The file is ours (just created, empty): the engine may write over it.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri.get());
    return TRUE;
}

void failed(WebKitDownload* download, GError* error, gpointer) {
    auto* state = stateOf(download);
    if (state->failed) return;
    state->failed = true;
    logFailure(error ? error->message : "unknown error");
    // Leave no empty placeholder behind.
    GStatBuf st;
    if (!state->path.empty() && g_stat(state->path.c_str(), &st) == 0 && st.st_size == 0)
        g_unlink(state->path.c_str());
}

void finished(WebKitDownload* download, gpointer) {
    auto* state = stateOf(download);
    if (state->failed) return;
    WebKitURIResponse* response = webkit_download_get_response(download);
    const guint64 expected = response ? webkit_uri_response_get_content_length(response) : 0;
    const guint64 received = webkit_download_get_received_data_length(download);
    // A connection that dropped can end a download without a failure: compare the lengths.
    if (expected > 0 && received < expected)
        logFailure("the download of " + state->path + " ended after " + std::to_string(received) +
                   " of " + std::to_string(expected) + " bytes");
}

}  // namespace

void ChatWebView::connectDownloads(WebKitWebContext* context) {
    g_signal_connect(context, "download-started", G_CALLBACK(onDownloadStarted), this);
}

void ChatWebView::onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
    g_object_set_data_full(G_OBJECT(download), "zuroru-download", new DownloadState,
                           [](gpointer p) { delete static_cast<DownloadState*>(p); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(decideDestination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(finished), nullptr);
}

}  // namespace zuroru::shell
