#include "steam_test_support.h"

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
    env.set("ORVANTHELIS_STEAM_API_BASE", server.base_url());
    env.set("ORVANTHELIS_STEAM_STORE_BASE", server.base_url() + "/api");
    env.set("ORVANTHELIS_STEAM_CDN_BASE", server.base_url() + "/cdn");
    for (const char* v :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        env.set(v, std::nullopt);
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
