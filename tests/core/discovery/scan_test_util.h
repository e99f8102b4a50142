#pragma once
// Shared set-up of the discovery tests: a private environment with a drive table and the
// recording OS backend, and a compact view of scan results.

#include <memory>
#include <string>
#include <vector>

#include "core/library/game_record.h"
#include "support/discovery_fixtures.h"
#include "support/recording_os.h"
#include "support/test_env.h"

namespace orvan::testing {

struct ScanFixture {
    TestEnv env;
    DriveFixture drives;
    ScopedRecordingOs os;
    explicit ScanFixture(const std::string& letters = "C") : drives(env, letters) {}

    // Registry contents for this test (regedit form, full key names).
    void registry(const RegFileWriter& w) {
        const auto file = env.root() / "registry.reg";
        w.write_regedit(file);
        env.set("ORVANTHELIS_REGISTRY", file.string());
    }
};

// "id | name | platform | command | workdir | tags" per record, in order.
inline std::vector<std::string> summary(const library::Games& games) {
    std::vector<std::string> out;
    for (const auto& g : games)
        out.push_back(g->id() + " | " + g->name() + " | " + g->platform() + " | " + g->command() +
                      " | " + g->workdir() + " | " + g->tags());
    return out;
}

inline std::vector<std::string> ids(const library::Games& games) {
    std::vector<std::string> out;
    for (const auto& g : games) out.push_back(g->id());
    return out;
}

}  // namespace orvan::testing
