#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

// Each test process gets a temporary folder of its own, so tests that ctest runs side by side
// never see each other's temporary files.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    std::string folder = (std::filesystem::temp_directory_path() / "zuroru-tests-XXXXXX").string();
    const bool isolated = ::mkdtemp(folder.data()) != nullptr;
    if (isolated) ::setenv("TMPDIR", folder.c_str(), 1);
    const int status = RUN_ALL_TESTS();
    if (isolated) {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    return status;
}
