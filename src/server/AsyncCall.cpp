#include "server/AsyncCall.h"

namespace zuroru {

void AsyncCall::send(platform::HttpRequest request, Done done) const {
    runner_([http = &http_, main = &mainQueue_, request = std::move(request),
             done = std::move(done)](std::stop_token stop) {
        std::optional<platform::HttpResponse> response;
        try {
            response = http->send(request, stop);
        } catch (const std::exception&) {
            // A transport failure reads as no response.
        }
        if (stop.stop_requested()) return;  // the owner is going away
        main->post([done, response = std::move(response)]() mutable { done(std::move(response)); });
    });
}

}  // namespace zuroru
