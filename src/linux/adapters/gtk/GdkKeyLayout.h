#pragma once
// Whether the keyboard layout the compositor gives this application has a key for a keysym:
// a compositor types a keysym only with a key of its layout (GNOME's drops the others). Any
// thread: the question hops to the main thread (GDK's keymap is its) and waits at most a
// second; no answer is no key.
#include <cstdint>

#include "base/MainQueue.h"

namespace zuroru::adapters {

class GdkKeyLayout {
  public:
    explicit GdkKeyLayout(base::MainQueue& main) : main_(main) {}
    bool has(uint32_t keysym);

  private:
    base::MainQueue& main_;
};

}  // namespace zuroru::adapters
