#include "linux/adapters/gtk/GtkSelectionClipboard.h"

#include <gtk/gtk.h>

#include <memory>

namespace zuroru::adapters {
namespace {

using Done = std::function<void(std::optional<std::string>)>;

void received(::GtkClipboard*, const gchar* text, gpointer data) {
    std::unique_ptr<Done> done(static_cast<Done*>(data));
    (*done)(text ? std::optional<std::string>(text) : std::nullopt);
}

::GtkClipboard* clipboard(GtkSelectionClipboard::Selection selection) {
    return gtk_clipboard_get(selection == GtkSelectionClipboard::Selection::primary
                                 ? GDK_SELECTION_PRIMARY
                                 : GDK_SELECTION_CLIPBOARD);
}

}  // namespace

void GtkSelectionClipboard::requestText(std::function<void(std::optional<std::string>)> done) {
    // Asynchronous: another application answers through the main loop.
    gtk_clipboard_request_text(clipboard(selection_), received, new Done(std::move(done)));
}

void GtkSelectionClipboard::setText(const std::string& text) {
    gtk_clipboard_clear(clipboard(selection_));
    gtk_clipboard_set_text(clipboard(selection_), text.data(), gint(text.size()));
    // Leave a copy with a clipboard manager, where there is one, for after this process ends.
    gtk_clipboard_set_can_store(clipboard(selection_), nullptr, 0);
}

}  // namespace zuroru::adapters
