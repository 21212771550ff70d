#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include <glib.h>

#include "linux/adapters/glib/GlibLog.h"

using namespace zuroru;

namespace {

// GLib allows one writer per process, so the check runs in a child process: its writer
// prints the fields it was handed.
GLogWriterOutput printFields(GLogLevelFlags level, const GLogField* fields, gsize n, gpointer) {
    std::fprintf(stderr, "level=%d", int(level & G_LOG_LEVEL_MASK));
    for (gsize i = 0; i < n; ++i)
        std::fprintf(stderr, " %s=[%s]", fields[i].key, static_cast<const char*>(fields[i].value));
    std::fprintf(stderr, "\n");
    return G_LOG_WRITER_HANDLED;
}

class GlibLogDeathTest : public testing::Test {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(GlibLogDeathTest, messageIsAFieldNeverAFormat) {
    EXPECT_EXIT(
        {
            g_log_set_writer_func(printFields, nullptr, nullptr);
            const base::LogSinkScope logging(adapters::glibLogSink("ai.vesk.zuroru.mac"));
            base::logAsWritten(base::LogLevel::Error, "auth", "sign-in failed: 100% %s %n");
            std::exit(0);
        },
        testing::ExitedWithCode(0),
        "level=16 PRIORITY=\\[4\\] GLIB_DOMAIN=\\[ai.vesk.zuroru.mac\\] "
        "ZURORU_CATEGORY=\\[auth\\] MESSAGE=\\[sign-in failed: 100% %s %n\\]");
}

TEST_F(GlibLogDeathTest, levelsMapToGlibLevels) {
    EXPECT_EXIT(
        {
            g_log_set_writer_func(printFields, nullptr, nullptr);
            const base::LogSinkScope logging(adapters::glibLogSink("d"));
            base::log("plain");
            base::log(base::LogLevel::Debug, "", "detail");
            std::exit(0);
        },
        testing::ExitedWithCode(0),
        "level=32 PRIORITY=\\[5\\] GLIB_DOMAIN=\\[d\\] ZURORU_CATEGORY=\\[\\] MESSAGE=\\[ZuroRU: "
        "plain\\]\n"
        "level=128 PRIORITY=\\[7\\] GLIB_DOMAIN=\\[d\\] ZURORU_CATEGORY=\\[\\] "
        "MESSAGE=\\[ZuroRU: detail\\]");
}

}  // namespace
