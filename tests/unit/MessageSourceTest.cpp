/*
 * Checks the verdict on a page message, reached by comparing the address reported for its sender
 * with the committed document's. In these cases only an identical address is accepted; a refusal
 * carries a text for the log that gives the reason without queries or fragments.
 */
#include "web/MessageSource.h"

#include <gtest/gtest.h>

using namespace zuroru;

namespace {

TEST(MessageSourceTest, OnlyTheCommittedDocumentItselfIsHeard) {
    const std::string chat = "http://127.0.0.1:8790/chat?app=mac";
    struct Case {
        std::string reported, committed;
        bool accepted;
        std::string said;  // in the refusal
    };
    // The missing commit comes before any comparison: two empty addresses are equal and still
    // refused. Origin is judged next, and only within one origin is the rest of the address
    // compared, down to the query and the fragment.
    const Case cases[] = {
        {chat, chat, true, ""},
        {"https://vesk.ai/chat#top", "https://vesk.ai/chat#top", true, ""},
        // Before the first commit nothing is the page's.
        {chat, "", false, "no document has committed"},
        {"", "", false, "no document has committed"},
        // The same origin is not enough: another document may be an old one still posting.
        {"http://127.0.0.1:8790/chat?app=other", chat, false,
         "another document than the committed http://127.0.0.1:8790/chat"},
        {"http://127.0.0.1:8790/chat?app=mac#x", chat, false, "another document"},
        {"http://127.0.0.1:8790/frame", chat, false, "another document"},
        // Another origin: a port, a host, a scheme apart, or no address at all.
        {"http://127.0.0.1:8791/chat?app=mac", chat, false, "another origin"},
        {"http://localhost:8790/chat?app=mac", chat, false, "another origin"},
        {"https://127.0.0.1:8790/chat?app=mac", chat, false, "another origin"},
        {"blob:http://127.0.0.1:8790/1234", chat, false, "another origin"},
        {"", chat, false, "another origin"},
        {chat, "about:blank", false, "another origin"},
    };
    for (const auto& c : cases) {
        auto verdict = MessageSource::judge("vesk", c.reported, c.committed);
        EXPECT_EQ(verdict.accepted, c.accepted) << c.reported << " vs " << c.committed;
        if (c.accepted) {
            EXPECT_EQ(verdict.refusal, "");
        } else {
            // With position 0, rfind can match only at the start, so this tests a prefix; the
            // reason is then looked for anywhere in the text.
            EXPECT_EQ(verdict.refusal.rfind("refused a vesk message from ", 0), 0u)
                << verdict.refusal;
            EXPECT_NE(verdict.refusal.find(c.said), std::string::npos) << verdict.refusal;
        }
    }
}

TEST(MessageSourceTest, TheRefusalNeverLogsTheQueryOrFragment) {
    auto verdict = MessageSource::judge("veskMac", "https://evil.example/p?token=secret#frag",
                                        "https://vesk.ai/chat?session=private");
    EXPECT_FALSE(verdict.accepted);
    // The words come from both addresses: secret and frag from the sender's, private from the
    // committed one. Scheme, host and path stay, to say who was refused.
    for (const char* hidden : {"secret", "frag", "private"})
        EXPECT_EQ(verdict.refusal.find(hidden), std::string::npos) << verdict.refusal;
    EXPECT_NE(verdict.refusal.find("https://evil.example/p"), std::string::npos);
    EXPECT_NE(verdict.refusal.find("https://vesk.ai/chat"), std::string::npos);
}

}  // namespace
