#pragma once
// The desktop portal's bus as a test double: records the calls, which the test answers (or
// fails), and delivers the signals the test emits to whoever subscribed. Nothing answers by
// itself, and nothing is answered inside a call.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "linux/adapters/GOwned.h"
#include "linux/adapters/portal/PortalBus.h"
#include "linux/adapters/portal/PortalRequest.h"

namespace zuroru::fakes {

class FakePortalBus : public adapters::PortalBus {
  public:
    struct Call {
        std::string path, interface, method;
        adapters::GVariantRef parameters;
        Reply done;
        // The request object its handle_token names was heard on when the call was made.
        bool heardFirst = false;
        // The handle_token of the options vardict (the call's last argument), or "".
        std::string token() const {
            GVariant* p = parameters.get();
            size_t n = g_variant_n_children(p);
            if (n == 0) return "";
            adapters::GVariantRef options(g_variant_get_child_value(p, n - 1));
            const char* token = nullptr;
            if (!g_variant_is_of_type(options.get(), G_VARIANT_TYPE_VARDICT) ||
                !g_variant_lookup(options.get(), "handle_token", "&s", &token))
                return "";
            return token;
        }
        std::string text() const {
            adapters::GChars printed(g_variant_print(parameters.get(), FALSE));
            return printed.str();
        }
    };

    std::string uniqueName() const override { return unique; }
    void call(const std::string& path, const std::string& interface, const std::string& method,
              GVariant* parameters, Reply done) override {
        Call c{path, interface, method, adapters::GVariantRef(g_variant_ref_sink(parameters)),
               std::move(done)};
        std::string token = c.token();
        c.heardFirst = !token.empty() && subscribed(adapters::portalRequestPath(unique, token),
                                                    adapters::portalRequestInterface, "Response");
        calls.push_back(std::move(c));
    }
    Subscription subscribe(const std::string& path, const std::string& interface,
                           const std::string& signal, Handler handler) override {
        uint64_t id = next_++;
        subscriptions_[id] = {path, interface, signal, std::move(handler)};
        return Subscription([this, id] { subscriptions_.erase(id); });
    }

    bool subscribed(const std::string& path, const std::string& interface,
                    const std::string& signal) const {
        for (const auto& [id, s] : subscriptions_)
            if (s.path == path && s.interface == interface && s.signal == signal) return true;
        return false;
    }
    // Delivers the signal to every subscriber of it (a floating `parameters` is consumed).
    void emit(const std::string& path, const std::string& interface, const std::string& signal,
              GVariant* parameters) {
        adapters::GVariantRef owned(g_variant_ref_sink(parameters));
        std::vector<Handler> hearers;  // copied: a handler may end its own subscription
        for (const auto& [id, s] : subscriptions_)
            if (s.path == path && s.interface == interface && s.signal == signal)
                hearers.push_back(s.handler);
        for (auto& h : hearers) h(owned.get());
    }

    // The oldest unanswered call of `method`, taken off the list; null when there is none.
    std::optional<Call> take(const std::string& method) {
        for (auto it = calls.begin(); it != calls.end(); ++it)
            if (it->method == method) {
                Call c = std::move(*it);
                calls.erase(it);
                return c;
            }
        return std::nullopt;
    }
    size_t count(const std::string& method) const {
        size_t n = 0;
        for (const auto& c : calls) n += c.method == method;
        return n;
    }
    // As the portal answers a request: the call's reply names the request object, then the
    // Response(code, results) comes on it. `results` a{sv}; null for an empty one.
    void respond(Call& c, uint32_t code, GVariant* results = nullptr) {
        const std::string path = adapters::portalRequestPath(unique, c.token());
        adapters::GVariantRef reply(g_variant_ref_sink(g_variant_new("(o)", path.c_str())));
        c.done(reply.get(), "");
        if (!results) results = g_variant_new("a{sv}", nullptr);
        emit(path, adapters::portalRequestInterface, "Response",
             g_variant_new("(u@a{sv})", code, results));
    }
    bool respond(const std::string& method, uint32_t code, GVariant* results = nullptr) {
        auto c = take(method);
        if (!c) {
            if (results) g_variant_unref(g_variant_ref_sink(results));
            return false;
        }
        respond(*c, code, results);
        return true;
    }

    std::string unique = ":1.42";
    std::vector<Call> calls;

  private:
    struct Entry {
        std::string path, interface, signal;
        Handler handler;
    };
    std::map<uint64_t, Entry> subscriptions_;
    uint64_t next_ = 1;
};

}  // namespace zuroru::fakes
