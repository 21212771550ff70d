#pragma once
// SecretStore on the freedesktop Secret Service (libsecret): one item per service + account in
// the default collection. No plain-text fallback. Every call is bounded in time: libsecret runs
// asynchronously on a private main context in a worker thread, and a call that does not answer
// in time (a locked keyring waiting on a prompt) is cancelled and reads as "no secret".
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "linux/adapters/GOwned.h"
#include "platform/SecretStore.h"

namespace zuroru::adapters {

class LibsecretStore : public platform::SecretStore {
  public:
    struct Options {
        std::string schemaName = "ai.vesk.zuroru.Session";  // stored as xdg:schema, not matched
        std::string label = "Vesk AI session";              // the item's label in the keyring
        std::chrono::milliseconds timeout{5000};            // per call
    };

    explicit LibsecretStore(Options options);
    ~LibsecretStore() override;
    LibsecretStore(const LibsecretStore&) = delete;
    LibsecretStore& operator=(const LibsecretStore&) = delete;

    std::optional<std::string> lookup(const std::string& service,
                                      const std::string& account) override;
    void remove(const std::string& service, const std::string& account) override;
    bool store(const std::string& service, const std::string& account,
               const std::string& secret) override;

    enum class Op { Lookup, Remove, Store };
    struct Call;  // one request in flight (shared with the worker)

  private:
    std::shared_ptr<Call> run(Op op, const std::string& service, const std::string& account,
                              const std::string* secret);
    void noteFailure(const Call& call);

    Options options_;
    struct Schema;
    std::unique_ptr<Schema> schema_;
    GMainContextRef context_;
    GMainLoopRef loop_;  // released before its context
    std::thread worker_;
    std::atomic<bool> loggedTimeout_{false};
    std::atomic<bool> loggedError_{false};
};

}  // namespace zuroru::adapters
