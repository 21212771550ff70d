#pragma once
// In-application notifications by name (no object, no payload). Main thread only: observers
// run synchronously on post. Observation ends when the returned token is destroyed.
#include <functional>
#include <map>
#include <string>

#include "base/Anchor.h"

namespace zuroru::base {

class NotificationCenter {
  public:
    using Observer = std::function<void()>;
    class Token {
      public:
        Token() = default;
        Token(Token&&) = default;
        // Assigning over a token ends the observation it held.
        Token& operator=(Token&& other) noexcept;
        ~Token();

      private:
        friend class NotificationCenter;
        WeakRef<NotificationCenter> center_;
        uint64_t id_ = 0;
    };

    NotificationCenter();

    [[nodiscard]] Token observe(const std::string& name, Observer observer);
    void post(const std::string& name);

  private:
    void remove(uint64_t id);
    struct Entry {
        std::string name;
        Observer observer;
    };
    std::map<uint64_t, Entry> observers_;
    uint64_t next_ = 1;
    Anchor<NotificationCenter> anchor_;
};

}  // namespace zuroru::base
