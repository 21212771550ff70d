/*
 * Decides whether a page message is accepted by comparing two document addresses as plain text.
 * Only after a mismatch are they parsed into origins, and that result chooses the wording of the
 * refusal, not the verdict.
 */
#include "web/MessageSource.h"

#include "base/Url.h"
#include "web/WebPolicy.h"

namespace zuroru {

namespace {

// Only says how far two addresses differ; "" for what is no address.
std::string originOf(std::string_view address) {
    auto url = base::Url::parse(address);
    if (!url) return "";
    return url->scheme + "://" + url->host + ":" + std::to_string(url->port);
}

}  // namespace

MessageSource::Verdict MessageSource::judge(std::string_view handler, std::string_view reported,
                                            std::string_view committed) {
    // The emptiness test matters: before the first commit an empty reported address would equal
    // the empty committed one and be accepted.
    if (!committed.empty() && reported == committed) return {true, ""};
    const std::string start = "refused a " + std::string(handler) + " message from " +
                              WebPolicy::addressForLog(reported) + ": ";
    if (committed.empty()) return {false, start + "no document has committed"};
    const std::string origin = originOf(reported);
    // Two addresses that both fail to parse have equal, empty origins; the first test keeps them
    // from being described as sharing one.
    const std::string why = !origin.empty() && origin == originOf(committed)
                                ? "another document than the committed "
                                : "another origin than the committed ";
    return {false, start + why + WebPolicy::addressForLog(committed)};
}

}  // namespace zuroru
