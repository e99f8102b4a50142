// orvanthelis-cli steam …, against a loopback Steam server.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "cli/commands_steam.h"
#include "core/steam/steam_api_config.h"
#include "core/utils/json.h"
#include "support/http_server.h"
#include "support/memory_credentials.h"
#include "support/process_runner.h"
#include "support/steam_fixtures.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace orvan;
using namespace orvan::testing;

namespace {

struct CliResult {
    int code;
    std::string out, err;
};

class SteamCli : public ::testing::Test {
protected:
    SteamCli() {
        point_steam_at(env, server);
        server.route("/api/appdetails", CannedResponse{200, "application/json", "{}", {}});
    }
    CliResult run(std::vector<std::string> args, const std::string& input = "") {
        std::ostringstream out, err;
        std::istringstream in(input);
        cli::CliContext ctx{env.app_paths(), os.os(), out, err};
        int code = 0;
        try {
            code = cli::cmd_steam_with_input(ctx, std::move(args), in);
        } catch (const cli::UsageError& u) {
            code = 2;
            err << u.message;
        }
        return {code, out.str(), err.str()};
    }
    TestEnv env;
    HttpServer server;
    ScopedOs<MemoryCredentialOs> os;
};

}  // namespace

TEST_F(SteamCli, ConfiguresIdAndKeyFromStandardInput) {
    EXPECT_EQ(run({"set-id", "12345"}).code, 1);
    EXPECT_EQ(run({"set-id", "12345"}).err, "Format de Steam ID invalide\n");
    auto id = run({"set-id", "76561198000000000"});
    EXPECT_EQ(id.code, 0);
    EXPECT_EQ(id.out, "Configuration Steam sauvegardée avec succès !\n");

    EXPECT_EQ(run({"set-key", "ON-THE-COMMAND-LINE"}).code, 2);
    EXPECT_EQ(run({"set-key"}, "\n").code, 1);
    auto key = run({"set-key"}, "  CLI-SECRET \n");
    EXPECT_EQ(key.code, 0) << key.err;
    EXPECT_EQ(os.os().stored(steam::STEAM_CREDENTIAL_SERVICE, steam::STEAM_CREDENTIAL_ACCOUNT),
              "CLI-SECRET");
    EXPECT_EQ(read_text(env.work() / "steam_config.json").find("CLI-SECRET"), std::string::npos);

    // No keyring: the key goes to the private file, with a warning that never shows the key.
    os.os().set_reachable(false);
    const fs::path key_file = env.app_paths().data_dir / "steam_api_key";
    auto filed = run({"set-key"}, "OTHER-SECRET\n");
    EXPECT_EQ(filed.code, 0) << filed.err;
    EXPECT_EQ(filed.out, "Configuration Steam sauvegardée avec succès !\n");
    EXPECT_EQ(filed.err.rfind("Attention : Aucun trousseau de clés", 0), 0u) << filed.err;
    EXPECT_NE(filed.err.find(key_file.string()), std::string::npos) << filed.err;
    EXPECT_EQ(filed.err.find("OTHER-SECRET"), std::string::npos);
    EXPECT_EQ(read_text(key_file), "OTHER-SECRET\n");

    // Nor a private file: nothing is stored.
    fs::remove(key_file);
    fs::create_directories(key_file);
    auto refused = run({"set-key"}, "OTHER\n");
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, "Erreur lors de la sauvegarde de la configuration\n");
}

// The real tool on a desktop without a Secret Service (no session bus at all).
TEST_F(SteamCli, SetKeyWithoutASessionBusKeepsTheKeyInAPrivateFile) {
    ProcessOptions opts;
    opts.workdir = env.work().string();
    opts.env = {{"DBUS_SESSION_BUS_ADDRESS", std::nullopt}, {"XDG_RUNTIME_DIR", env.root().string()}};
    opts.stdin_text = "PROC-SECRET-KEY\n";
    const auto r = run_process({build_dir() + "/src/orvanthelis-cli", "steam", "set-key"}, opts);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "Configuration Steam sauvegardée avec succès !\n");
    EXPECT_NE(r.err.find("Attention : Aucun trousseau de clés"), std::string::npos) << r.err;
    EXPECT_EQ((r.out + r.err).find("PROC-SECRET-KEY"), std::string::npos);
    const fs::path key_file = env.app_paths().data_dir / "steam_api_key";
    struct stat st {};
    ASSERT_EQ(::stat(key_file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(read_text(key_file), "PROC-SECRET-KEY\n");
    EXPECT_EQ(read_text(env.work() / "steam_config.json").find("PROC-SECRET-KEY"), std::string::npos);
}

TEST_F(SteamCli, TestOwnedAndCache) {
    EXPECT_EQ(run({}).code, 2);
    EXPECT_EQ(run({"nope"}).code, 2);
    auto missing = run({"test"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.err, "❌ Clé API Steam manquante\n");

    ASSERT_EQ(run({"set-id", "76561198000000000"}).code, 0);
    ASSERT_EQ(run({"set-key"}, "KEY\n").code, 0);
    server.route(
        kSteamPlayerPath,
        CannedResponse{
            200, "application/json", R"({"response": {"players": [{"personaname": "Zoé"}]}})", {}});
    auto ok = run({"test"});
    EXPECT_EQ(ok.code, 0);
    EXPECT_EQ(ok.out, "✅ Connexion réussie - Profil : Zoé\n");

    server.route(kSteamOwnedPath,
                 CannedResponse{200,
                                "application/json",
                                R"({"response": {"games": [{"appid": 7, "name": "Sept"}]}})",
                                {}});
    auto owned = run({"owned"});
    EXPECT_EQ(owned.code, 0);
    EXPECT_EQ(owned.out, "steam_web_7\tSteam Web\tSept\n1 jeux récupérés\n");
    auto as_json = run({"owned", "--json"});
    auto parsed = json::parse(as_json.out);
    ASSERT_TRUE(parsed.value) << as_json.out;
    EXPECT_EQ((*parsed.value)[0]["steam_appid"], "7");
    EXPECT_EQ(server.requests_to(kSteamOwnedPath).size(), 1u);  // the second answer came from the cache
    EXPECT_EQ(run({"owned", "--refresh"}).code, 0);
    EXPECT_EQ(server.requests_to(kSteamOwnedPath).size(), 2u);

    auto info = run({"cache-info"});
    EXPECT_EQ(info.code, 0);
    EXPECT_EQ(info.out.rfind("Cache : 1 entrées, âge : 0:00:0", 0), 0u) << info.out;
    EXPECT_EQ(run({"clear-cache"}).out, "Cache Steam vidé avec succès !\n");
    EXPECT_EQ(run({"cache-info"}).out.rfind("Cache : 0 entrées", 0), 0u);

    server.route(kSteamOwnedPath,
                 CannedResponse{200, "application/json", R"({"response": {"games": []}})", {}});
    auto none = run({"owned"});
    EXPECT_EQ(none.code, 1);
    EXPECT_EQ(none.err, "Aucun jeu trouvé dans votre bibliothèque\n");
}

TEST_F(SteamCli, DownloadIconsPrintsOneLinePerGame) {
    EXPECT_EQ(run({"download-icons"}).err, "Configuration Steam incomplète\n");
    ASSERT_EQ(run({"set-id", "76561198000000000"}).code, 0);
    ASSERT_EQ(run({"set-key"}, "KEY\n").code, 0);
    server.route(
        kSteamOwnedPath,
        CannedResponse{
            200,
            "application/json",
            R"({"response": {"games": [{"appid": 1, "name": "Un", "img_icon_url": "h"}]}})",
            {}});
    server.route("/cdn/steamcommunity/public/images/apps/h",
                 CannedResponse{200, "image/png", "PNG", {}});
    ASSERT_EQ(run({"owned"}).code, 0);  // the icon comes with the owned games
    std::filesystem::remove(env.work() / "cache/steam_icons/steam_1.png");
    auto r = run({"download-icons"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "[1/1] Téléchargement de Un...\nTéléchargement terminé !\n\n✅ 1 icônes téléchargées\n"
              "⏭️ 0 icônes déjà présentes\n❌ 0 échecs\n");
}
