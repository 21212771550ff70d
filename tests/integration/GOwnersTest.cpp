#include <gtest/gtest.h>

#include <gio/gio.h>

#include "linux/adapters/GErrorHolder.h"
#include "linux/adapters/GOwned.h"
#include "linux/adapters/GRef.h"

using namespace zuroru::adapters;

namespace {

// A plain object, and whether it has been finalised (a weak pointer GLib clears then).
struct Probe {
    GObject* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    gpointer watch = object;
    Probe() { g_object_add_weak_pointer(object, &watch); }
    ~Probe() {
        if (watch) g_object_remove_weak_pointer(object, &watch);
    }
    guint refs() const { return watch ? G_OBJECT(watch)->ref_count : 0; }
    bool gone() const { return watch == nullptr; }
};

TEST(GRefTest, eachOwnerHoldsExactlyOneReference) {
    Probe p;  // its first reference goes to `adopted`
    {
        GRef<GObject> adopted{p.object};
        EXPECT_EQ(p.refs(), 1u);
        auto retained = GRef<GObject>::retain(p.object);
        EXPECT_EQ(p.refs(), 2u);
        GRef<GObject> copy = retained;
        EXPECT_EQ(p.refs(), 3u);
        GRef<GObject> moved = std::move(copy);
        EXPECT_EQ(p.refs(), 3u);
        EXPECT_FALSE(copy);
        moved = retained;  // drops its own, takes another
        EXPECT_EQ(p.refs(), 3u);
        moved.reset();
        EXPECT_EQ(p.refs(), 2u);
    }
    EXPECT_TRUE(p.gone());
}

TEST(GRefTest, releaseHandsTheReferenceToTheCaller) {
    Probe p;
    GObject* handed = nullptr;
    {
        GRef<GObject> owner{p.object};
        handed = owner.release();
        EXPECT_FALSE(owner);
    }
    ASSERT_FALSE(p.gone());
    EXPECT_EQ(handed, p.object);
    g_object_unref(handed);
    EXPECT_TRUE(p.gone());
}

TEST(GRefTest, sinkTakesOverAFloatingReference) {
    GObject* floating = G_OBJECT(g_object_new(G_TYPE_INITIALLY_UNOWNED, nullptr));
    gpointer watch = floating;
    g_object_add_weak_pointer(floating, &watch);
    {
        auto owner = GRef<GObject>::sink(floating);
        EXPECT_FALSE(g_object_is_floating(floating));
        EXPECT_EQ(floating->ref_count, 1u);
    }
    EXPECT_EQ(watch, nullptr);
}

bool read(const char* path, GErrorHolder& error) {
    gchar* contents = nullptr;
    const bool ok = g_file_get_contents(path, &contents, nullptr, error.out());
    g_free(contents);
    return ok;
}

TEST(GErrorHolderTest, keepsTheLastErrorOfReusedCalls) {
    GErrorHolder error;
    EXPECT_FALSE(error);
    EXPECT_EQ(error.message(), "");
    EXPECT_EQ(error.messageOr("no answer"), "no answer");
    EXPECT_FALSE(read("/nonexistent/first", error));
    EXPECT_TRUE(error.matches(G_FILE_ERROR, G_FILE_ERROR_NOENT));
    // A second call into the same holder: GLib would warn about an error set over another.
    EXPECT_FALSE(read("/nonexistent/second", error));
    EXPECT_NE(error.message().find("/nonexistent/second"), std::string::npos);
    EXPECT_EQ(error.message().find("/nonexistent/first"), std::string::npos);
    EXPECT_EQ(error.messageOr("no answer"), error.message());
}

TEST(GOwnedTest, objectListReleasesEveryItem) {
    Probe a, b;
    {
        GObjectList list{g_list_prepend(g_list_prepend(nullptr, a.object), b.object)};
        EXPECT_EQ(g_list_length(list.get()), 2u);
    }
    EXPECT_TRUE(a.gone());
    EXPECT_TRUE(b.gone());
}

TEST(GOwnedTest, charsReadsAbsentTextAsEmpty) {
    EXPECT_EQ(GChars{}.str(), "");
    EXPECT_EQ(GChars{g_strdup("kept")}.str(), "kept");
}

}  // namespace
