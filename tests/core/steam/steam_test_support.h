#pragma once
// Helpers of the Steam tests: a log check, the Secret Service switch, and an environment
// that points the Steam code at a loopback server inside private folders.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/http_server.h"
#include "support/log_capture.h"
#include "support/memory_credentials.h"
#include "support/test_env.h"

namespace orvan::testing {

// True when the captured log holds `fragment`.
inline bool log_has(const LogCapture& logs, const std::string& fragment) {
    return logs.text().find(fragment) != std::string::npos;
}

// The environment of a Steam test: private folders, the Steam base addresses on the loopback
// server, no proxies, and no way to the session's real Secret Service.
class SteamEnv {
public:
    SteamEnv();
    TestEnv env;
    HttpServer server;
    // Writes steam_config.json in the working folder.
    void write_config(const std::string& json_text);
    std::string read_work_file(const std::string& name) const;
};

// Cuts the process off the session bus (no D-Bus address, an empty runtime folder).
void cut_session_bus(TestEnv& env);

// True when the test run provides a throw-away Secret Service (see scripts/test).
bool secret_service_available();

}  // namespace orvan::testing
