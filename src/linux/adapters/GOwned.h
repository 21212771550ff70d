#pragma once
// Owners for what GLib hands over that is not a GObject: strings, string arrays, variants, lists,
// tables, bytes and key files. Each releases with the function GLib pairs with its maker.
#include <glib-object.h>

#include <memory>
#include <string>

namespace zuroru::adapters {

template <auto Free>
struct GFreeWith {
    template <class T>
    void operator()(T* p) const {
        Free(p);
    }
};

// A string GLib hands over (freed with g_free).
struct GChars : std::unique_ptr<gchar, GFreeWith<g_free>> {
    using unique_ptr::unique_ptr;
    // The text, or "" when there is none.
    std::string str() const { return get() ? get() : ""; }
};

// Any other block from g_malloc (an AtspiRect, a struct the library fills in).
template <class T>
using GMemory = std::unique_ptr<T, GFreeWith<g_free>>;

// A NULL-terminated array of strings (freed with g_strfreev).
using GStrv = std::unique_ptr<gchar*, GFreeWith<g_strfreev>>;

// One reference of a variant; a floating one (g_variant_new) is sunk by the call it is given to
// and is not kept in one of these.
using GVariantRef = std::unique_ptr<GVariant, GFreeWith<g_variant_unref>>;
using GVariantIterOwned = std::unique_ptr<GVariantIter, GFreeWith<g_variant_iter_free>>;

using GHashTableRef = std::unique_ptr<GHashTable, GFreeWith<g_hash_table_unref>>;
using GBytesRef = std::unique_ptr<GBytes, GFreeWith<g_bytes_unref>>;
using GKeyFileRef = std::unique_ptr<GKeyFile, GFreeWith<g_key_file_unref>>;
using GMainLoopRef = std::unique_ptr<GMainLoop, GFreeWith<g_main_loop_unref>>;
using GMainContextRef = std::unique_ptr<GMainContext, GFreeWith<g_main_context_unref>>;

// A source attached to a main context: destroyed (never dispatched again, its callback's data
// released) and its reference released when its owner goes. Safe from any thread. While the
// source is being dispatched its data stays until the callback returns.
struct GSourceDestroy {
    void operator()(GSource* source) const {
        g_source_destroy(source);
        g_source_unref(source);
    }
};
using GAttachedSource = std::unique_ptr<GSource, GSourceDestroy>;

// A list whose cells are freed (the items stay: another owner has them).
using GListCells = std::unique_ptr<GList, GFreeWith<g_list_free>>;

// A list whose items are each released by `FreeItem` (g_object_unref, g_free...), then its cells.
template <auto FreeItem>
struct GListFreeFull {
    void operator()(GList* list) const {
        g_list_free_full(list, [](gpointer item) { FreeItem(item); });
    }
};
using GObjectList = std::unique_ptr<GList, GListFreeFull<g_object_unref>>;
using GCharsList = std::unique_ptr<GList, GListFreeFull<g_free>>;

}  // namespace zuroru::adapters
