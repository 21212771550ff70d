#pragma once
// The platform's secret store (one secret per service + account). Every call is bounded in
// time and safe from any thread; failures read as "no secret" and are never thrown.
#include <optional>
#include <string>

namespace zuroru::platform {

class SecretStore {
  public:
    virtual ~SecretStore() = default;
    virtual std::optional<std::string> lookup(const std::string& service,
                                              const std::string& account) = 0;
    virtual void remove(const std::string& service, const std::string& account) = 0;
    // Returns false when the secret could not be stored (no secret service, locked, timed out).
    virtual bool store(const std::string& service, const std::string& account,
                       const std::string& secret) = 0;
};

}  // namespace zuroru::platform
