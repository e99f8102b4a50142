#include "steam_test_support.h"

#include "support/steam_fixtures.h"

#include <cstdlib>

namespace orvan::testing {

void cut_session_bus(TestEnv& env) {
    env.set("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    env.set("XDG_RUNTIME_DIR", env.root().string());
}

bool secret_service_available() {
    const char* v = std::getenv("ORVAN_TEST_SECRET_SERVICE");
    return v && std::string(v) == "1";
}

SteamEnv::SteamEnv() {
    point_steam_at(env, server);
    // The Steam code never needs the session's keyring here: tests that want the real Secret
    // Service restore the bus themselves.
    cut_session_bus(env);
}

void SteamEnv::write_config(const std::string& json_text) {
    write_text(env.work() / "steam_config.json", json_text);
}

std::string SteamEnv::read_work_file(const std::string& name) const {
    return read_text(env.work() / name);
}

}  // namespace orvan::testing
