#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "linux/adapters/UniqueFd.h"

using zuroru::adapters::Pipe;
using zuroru::adapters::UniqueFd;

namespace {

// What the read end sees: the end of the stream only once every write end is closed.
enum class ReadEnd { open, ended };

ReadEnd readEnd(const UniqueFd& read) {
    char byte = 0;
    return ::read(read.get(), &byte, 1) == 0 ? ReadEnd::ended : ReadEnd::open;
}

TEST(UniqueFdTest, theLastOwnerClosesItsDescriptor) {
    Pipe pipe = Pipe::make(O_NONBLOCK);
    ASSERT_TRUE(pipe.read && pipe.write);
    {
        UniqueFd moved = std::move(pipe.write);
        EXPECT_FALSE(pipe.write);
        pipe.write = UniqueFd{};  // the moved-from owner has nothing left to close
        EXPECT_EQ(readEnd(pipe.read), ReadEnd::open);
    }
    EXPECT_EQ(readEnd(pipe.read), ReadEnd::ended);
}

TEST(UniqueFdTest, closingNowReportsAndLeavesNothingBehind) {
    Pipe pipe = Pipe::make(O_NONBLOCK);
    ASSERT_TRUE(pipe.read && pipe.write);
    EXPECT_EQ(pipe.write.close(), 0);
    EXPECT_FALSE(pipe.write);
    EXPECT_EQ(readEnd(pipe.read), ReadEnd::ended);
    EXPECT_EQ(pipe.write.close(), 0);  // nothing to close a second time
}

TEST(UniqueFdTest, releaseHandsTheDescriptorOverOpen) {
    Pipe pipe = Pipe::make(O_NONBLOCK);
    ASSERT_TRUE(pipe.read && pipe.write);
    const int handed = pipe.write.release();
    pipe.write.reset();
    EXPECT_EQ(readEnd(pipe.read), ReadEnd::open);
    ::close(handed);
    EXPECT_EQ(readEnd(pipe.read), ReadEnd::ended);
}

}  // namespace
