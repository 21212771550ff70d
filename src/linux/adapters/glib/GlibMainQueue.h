#pragma once
// The main queue on the GLib default main context (the GTK main loop). Posted work runs in
// the order posted; delayed work runs from a timeout source. The main thread is the thread that
// created the queue, which must be the thread that runs the loop. Work still pending when the
// queue closes or is destroyed is dropped.
#include <memory>

#include "base/MainQueue.h"

namespace zuroru::adapters {

class GlibMainQueue : public base::MainQueue {
  public:
    GlibMainQueue();
    ~GlibMainQueue() override;
    GlibMainQueue(const GlibMainQueue&) = delete;
    GlibMainQueue& operator=(const GlibMainQueue&) = delete;

    void post(Work work) override;
    void postDelayed(std::chrono::milliseconds delay, Work work) override;
    bool isMainThread() const override;

    struct State;

  protected:
    void dropPending() override;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace zuroru::adapters
