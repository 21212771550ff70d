#pragma once
// Runs some tests of this test program again in a child process: for tests that need an
// environment of their own (settings, a private session bus) without changing the parent's.
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace zuroru::testsupport {

struct ChildTests {
    std::string filter;                                     // the --gtest_filter of the child run
    std::map<std::string, std::optional<std::string>> env;  // as ChildSpec takes it
    int expectedPassed = 1;                                 // how many tests the child must pass
    // On a private session bus with no activatable services, so nothing but the tests
    // answers on it (no real keyring, screensaver or portal starts there).
    bool privateBus = false;
};

// Success when the child ended within two minutes with exit code 0 and reported the expected
// number of passed tests; otherwise the failure carries the child's output.
::testing::AssertionResult childTestsPass(const ChildTests& run);

}  // namespace zuroru::testsupport
