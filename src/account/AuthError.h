#pragma once
// The errors the sign-in flows report to their completions; what() is the user-facing text.
#include <stdexcept>
#include <string>

namespace zuroru {

class AuthError : public std::runtime_error {
  public:
    enum class Kind { site, noToken, couldNotStart, stateMismatch };

    static AuthError site(const std::string& message) { return {Kind::site, message}; }
    static AuthError noToken() { return {Kind::noToken, "Sign-in did not return a session."}; }
    static AuthError couldNotStart() { return {Kind::couldNotStart, "Sign-in could not start."}; }
    static AuthError stateMismatch() {
        return {Kind::stateMismatch,
                "Sign-in could not be verified (state did not match). Please try again."};
    }

    Kind kind() const { return kind_; }
    bool operator==(const AuthError& o) const {
        return kind_ == o.kind_ && std::string(what()) == o.what();
    }

  private:
    AuthError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind_;
};

}  // namespace zuroru
