#include <gtest/gtest.h>

#include "core/CommandLine.h"

using namespace zuroru;

TEST(CommandLine, Table) {
    using K = Invocation::Kind;
    struct Case {
        std::vector<std::string> args;
        K kind;
        std::string text;
    };
    std::vector<Case> cases = {
        {{}, K::Show, ""},
        {{"ask", "What is 2+2?"}, K::Ask, "What is 2+2?"},
        {{"send", "remember milk"}, K::Send, "remember milk"},
        {{"ask"}, K::Usage, ""},
        {{"ask", ""}, K::Usage, ""},
        {{"send", "a", "b"}, K::Usage, ""},
        {{"zuroru://ask?q=hi"}, K::OpenLinks, ""},
        {{"plainword"}, K::Usage, ""},
        {{"help"}, K::Usage, ""},
        // Options go to the application's option parser, which also refuses unknown ones.
        {{"--help"}, K::Options, ""},
        {{"--version"}, K::Options, ""},
        {{"--bogus"}, K::Options, ""},
        {{"zuroru://ask?q=hi", "-v"}, K::Options, ""},
        {{"ask", "-1 or +1?"}, K::Ask, "-1 or +1?"},
        {{"send-selection"}, K::SendSelection, ""},
        {{"send-selection", "x"}, K::Usage, ""},
    };
    for (const auto& c : cases) {
        Invocation inv = parseCommandLine(c.args);
        EXPECT_EQ(inv.kind, c.kind) << testing::PrintToString(c.args);
        EXPECT_EQ(inv.text, c.text) << testing::PrintToString(c.args);
        if (c.kind == K::Usage) {
            EXPECT_FALSE(inv.usage.empty());
        }
    }
    EXPECT_TRUE(isAction(parseCommandLine({"ask", "x"})));

    // Help and version only print: the application answers them before it makes anything.
    struct PrintCase {
        std::vector<std::string> args;
        bool printsOnly;
    };
    std::vector<PrintCase> printing = {
        {{"--help"}, true},           {{"-h"}, true},        {{"-?"}, true},
        {{"--help-all"}, true},       {{"--version"}, true}, {{"-v"}, true},
        {{"zuroru://x", "-v"}, true}, {{"--bogus"}, false},  {{"--gapplication-service"}, false},
        {{"--", "--help"}, false},   // after "--" it is a link, not an option
        {{"ask", "--help"}, false},  // the question
    };
    for (const auto& c : printing)
        EXPECT_EQ(parseCommandLine(c.args).printsOnly, c.printsOnly)
            << testing::PrintToString(c.args);
    EXPECT_FALSE(isAction(parseCommandLine({})));
    EXPECT_FALSE(isAction(parseCommandLine({"send-selection"})));  // the running application's job
}
