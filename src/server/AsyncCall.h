#pragma once
// The one asynchronous service call: a request sent off the main thread whose answer is posted
// back to the main queue. Who owns the threads decides through the runner (a task group of the
// caller; tests run the work inline).
#include <functional>
#include <optional>
#include <stop_token>

#include "base/MainQueue.h"
#include "platform/HttpTransport.h"

namespace zuroru {

class AsyncCall {
  public:
    // Runs one blocking job off the main thread; the stop token cancels it.
    using Runner = std::function<void(std::function<void(std::stop_token)>)>;
    // The response, or absent when the request failed in transport.
    using Done = std::function<void(std::optional<platform::HttpResponse>)>;

    AsyncCall(platform::HttpTransport& http, base::MainQueue& mainQueue, Runner runner)
        : http_(http), mainQueue_(mainQueue), runner_(std::move(runner)) {}

    // Sends `request` through the runner; `done` runs on the main queue, unless the job was
    // cancelled first (its owner is going away) or the main queue has closed.
    void send(platform::HttpRequest request, Done done) const;

  private:
    platform::HttpTransport& http_;
    base::MainQueue& mainQueue_;
    Runner runner_;
};

}  // namespace zuroru
