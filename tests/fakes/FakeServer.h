#pragma once
// The core and server objects the composition root makes, made on a FakePlatform: the
// configuration from its bundle, the token store, the state store and the service client.
#include "core/AppConfig.h"
#include "core/VeskState.h"
#include "fakes/FakePlatform.h"
#include "server/Keychain.h"
#include "server/VeskAPI.h"

namespace zuroru::fakes {

struct FakeServer {
    // `http`: a real transport in place of the fake one.
    explicit FakeServer(FakePlatform& p, platform::HttpTransport* http = nullptr)
        : config(p.bundle),
          keychain(p.secrets, p.mainQueue, p.center, Keychain::serviceName(p.bundle, config)),
          state(p.preferences, p.clock),
          api(config, keychain, http ? *http : p.http, p.clock, p.mainQueue, state) {
        keychain.threads().join();  // the stored token read, as the tests expect it at once
    }

    AppConfig config;
    Keychain keychain;
    VeskState state;
    VeskAPI api;
};

}  // namespace zuroru::fakes
