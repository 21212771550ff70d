#include "device/OwnerQuestion.h"

#include "device/MainHop.h"

namespace zuroru {

Outcome OwnerQuestion::ask(const std::string& question, double timeoutSeconds,
                           std::stop_token stop) const {
    auto& prompt = prompt_;
    auto reply = mainQueue_.awaitUntil<platform::OwnerReply>(
        stop, std::nullopt,
        [&prompt, question, timeoutSeconds](std::function<void(platform::OwnerReply)> done) {
            prompt.ask(question, timeoutSeconds,
                       [done](const platform::OwnerReply& r) { done(r); });
        });
    if (!reply) return Outcome::failure(device::hopFailedText);
    switch (reply->kind) {
        case platform::OwnerReply::Kind::timedOut:
            return Outcome::failure("no answer within " +
                                    std::to_string(static_cast<long long>(timeoutSeconds)) + " s");
        case platform::OwnerReply::Kind::sent:
            return Outcome::success(reply->text);
        case platform::OwnerReply::Kind::dismissed:
            break;
    }
    return Outcome::failure("the owner dismissed the question");
}

}  // namespace zuroru
