// orvanthelis-cli pad replay and pad status.
#include <gtest/gtest.h>

#include <fstream>

#include "cli_run.h"
#include "support/recording_os.h"
#include "support/test_env.h"

using namespace orvan;
using namespace orvan::testing;

namespace {
std::string write_lines(const TestEnv& env, const std::string& name, const std::string& content) {
    const auto file = env.root() / name;
    std::ofstream(file, std::ios::binary) << content;
    return file.string();
}
}  // namespace

TEST(CliPad, ReplayPrintsOneLinePerInjectedEvent) {
    TestEnv env;
    const std::string file = write_lines(env, "pad.jsonl",
                                         "{\"t\": 0, \"buttons\": 4096, \"lx\": 32767}\n"
                                         "\n"
                                         "{\"t\": 0.1, \"buttons\": 36864, \"rt\": 255}\n"
                                         "{\"t\": 2.2, \"buttons\": 36864}\n"
                                         "{\"t\": 2.3, \"lx\": 32767, \"connected\": false}\n");
    auto r = cli_run({"pad", "replay", file});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "move 12 0\nclick left\nwheel 12\ntoggle off\n");
    r = cli_run({"pad", "replay", file, "--settings", R"({"sensitivity": 20, "accel_power": 1, "debug": true})"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "move 20 0\nclick left\nwheel 12\ntoggle off\n");
    EXPECT_NE(r.err.find("[DBG] A -> Left Click"), std::string::npos) << "traces go to the error stream";
}

TEST(CliPad, ReplayRefusesBadInputWithTheRightExitCode) {
    TestEnv env;
    const std::string good = write_lines(env, "good.jsonl", "{\"t\": 0}\n");
    const std::string bad = write_lines(env, "bad.jsonl", "{\"t\": 0}\n{\"t\": 1, \"ly\": -40000}\n");
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* err;
    };
    const Case cases[] = {
        {{"pad", "replay", bad}, 1, "ligne 2 : ly"},
        {{"pad", "replay", (env.root() / "absent.jsonl").string()}, 1, "impossible de lire"},
        {{"pad", "replay"}, 2, "fichier manquant"},
        {{"pad", "replay", good, "--settings", "{nope"}, 2, "JSON invalide"},
        {{"pad", "replay", good, "--settings", R"({"sensibilite": 3})"}, 2, "réglage inconnu : sensibilite"},
        {{"pad", "replay", good, "--settings", R"({"invert_y": 1})"}, 2, "invert_y"},
        {{"pad", "replay", good, "extra"}, 2, "argument inattendu"},
        {{"pad"}, 2, "sous-commande manquante"},
        {{"pad", "frob"}, 2, "sous-commande inconnue"},
    };
    for (const Case& c : cases) {
        const auto r = cli_run(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

TEST(CliPad, StatusSaysWhetherThePadMouseCanRunAndWhy) {
    TestEnv env;
    ScopedRecordingOs os;
    os.os().set_pads({"Manette de test"});
    auto r = cli_run({"pad", "status"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "Manette : disponible\nManettes vues : 1\n  0 : Manette de test\n");
    os.os().set_gamepad_unavailable("pas d'affichage X (DISPLAY n'est pas défini)");
    os.os().set_pads({});
    r = cli_run({"pad", "status"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "Manette : indisponible (pas d'affichage X (DISPLAY n'est pas défini))\nManettes vues : 0\n");
}
