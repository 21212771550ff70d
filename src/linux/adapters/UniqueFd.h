#pragma once
// A file descriptor with one owner: closed when the owner goes, moved but never copied.
#include <unistd.h>

#include <utility>

namespace zuroru::adapters {

class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    // Closes now, for a caller that reports a failed close (a write that did not reach the file).
    int close() { return fd_ < 0 ? 0 : ::close(release()); }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

// Both ends of a new pipe (close-on-exec, plus `flags`); both empty when it cannot be made.
struct Pipe {
    UniqueFd read, write;
    static Pipe make(int flags = 0);
};

}  // namespace zuroru::adapters
