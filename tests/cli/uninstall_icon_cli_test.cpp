// orvanthelis-cli uninstall (the dry run's lines, the terminal's questions) and icon-from-url.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <iostream>
#include <sstream>

#include "cli_run.h"
#include "core/library/store.h"
#include "core/utils/text.h"
#include "support/http_server.h"
#include "support/discovery_fixtures.h"
#include "support/recording_os.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace orvan;
using namespace orvan::testing;

namespace {

struct CliUninstall : ::testing::Test {
    TestEnv env;
    ScopedRecordingOs os;
    void SetUp() override {
        RegFileWriter w;
        w.key("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Hx")
            .sz("DisplayName", "Hadès")
            .sz("UninstallString", "\"C:\\Jeux\\Hadès\\unins000.exe\"");
        const auto reg = env.root() / "reg.reg";
        w.write_regedit(reg);
        env.set("ORVANTHELIS_REGISTRY", reg.string());
        library::Games g;
        g.push_back(library::make_record({.id = "steam_570", .name = "Dota", .platform = "Steam"}));
        g.push_back(library::make_record({.id = "epic_Fn", .name = "Fortnite", .platform = "Epic"}));
        g.push_back(library::make_record({.id = "origin_7", .name = "Sims", .platform = "Origin/EA"}));
        g.push_back(library::make_record({.id = "gog_1", .name = "Witcher", .platform = "GOG"}));
        g.push_back(library::make_record({.id = "h", .name = "hadès", .platform = "Steam Web"}));
        g.push_back(library::make_record({.id = "f", .name = "Dossier", .platform = "Folder"}));
        library::LibraryStore(env.app_paths().db_file).save_db(g);
    }
    CliRun with_input(const std::string& input, std::vector<std::string> args) {
        std::istringstream in(input);
        auto* old = std::cin.rdbuf(in.rdbuf());
        auto r = cli_run(std::move(args));
        std::cin.rdbuf(old);
        return r;
    }
};

}  // namespace

TEST_F(CliUninstall, DryRunPrintsOneLinePerGameAndChangesNothing) {
    const std::string before = read_text(env.app_paths().db_file);
    auto r = cli_run({"uninstall", "steam_570", "epic_Fn", "origin_7", "gog_1", "h", "--dry-run"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "steam\tsteam steam://nav/games/details/570\n"
              "epic\tcom.epicgames.launcher://apps/Fn\n"
              "origin\torigin://uninstall/7\n"
              "gog\tVeuillez ouvrir GOG Galaxy manuellement pour désinstaller 'Witcher'.\n"
              "generic\tHadès\t\"C:\\Jeux\\Hadès\\unins000.exe\"\n");
    EXPECT_TRUE(os.os().calls().empty());
    EXPECT_EQ(read_text(env.app_paths().db_file), before);

    r = cli_run({"uninstall", "nope", "--dry-run"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "Entrée introuvable : nope\n");
    EXPECT_EQ(cli_run({"uninstall"}).code, 2);
}

TEST_F(CliUninstall, TheTerminalAnswersTheQuestionsNoByDefault) {
    // Confirm, run the uninstaller, remove the entry.
    auto r = with_input("o\noui\nO\n", {"uninstall", "h"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(os.os().calls(), (std::vector<std::string>{"run_command_line: \"C:\\Jeux\\Hadès\\unins000.exe\""}));
    EXPECT_NE(r.out.find("[Uninstaller trouvé]\nUninstaller trouvé pour 'Hadès'.\n\nExécuter la désinstallation ? (o/N) "),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("✅ 1 jeu(s) désinstallé(s) avec succès"), std::string::npos) << r.out;
    auto games = library::LibraryStore(env.app_paths().db_file).load_db();
    EXPECT_FALSE(library::find_by_id(games, "h"));

    // An empty answer is no: nothing starts, nothing is saved.
    os.os().clear();
    const std::string before = read_text(env.app_paths().db_file);
    r = with_input("\n", {"uninstall", "steam_570"});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(os.os().calls().empty());
    EXPECT_EQ(read_text(env.app_paths().db_file), before);

    r = with_input("", {"uninstall", "f"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("Aucun jeu sélectionné pour la désinstallation."), std::string::npos);
}

TEST_F(CliUninstall, IconFromUrlStoresThePreparedDownloadOrSaysWhyNot) {
    HttpServer server;
    QImage img(4, 4, QImage::Format_ARGB32);
    img.fill(Qt::blue);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    server.route("/grid/7.png", CannedResponse{200, "image/png", png.toStdString()});
    server.route("/page", CannedResponse{200, "text/html", "<html></html>"});
    const std::string address = server.base_url() + "/grid/7.png";
    auto r = cli_run({"icon-from-url", "gog_1", address + "#x"});
    ASSERT_EQ(r.code, 0) << r.err;
    const fs::path file = env.app_paths().web_icon_dir / (text::sha1_hex(address) + ".png");
    const fs::path twin = env.app_paths().web_icon_dir / (text::sha1_hex(address) + ".hq.png");
    EXPECT_EQ(r.out, twin.string() + "\n");
    EXPECT_TRUE(fs::exists(file));
    EXPECT_FALSE(fs::exists(env.app_paths().web_icon_dir / (text::sha1_hex(address) + ".hq.hq.png")));
    auto games = library::LibraryStore(env.app_paths().db_file).load_db();
    EXPECT_EQ(library::find_by_id(games, "gog_1")->str("icon"), twin.string());

    const std::string before = read_text(env.app_paths().db_file);
    r = cli_run({"icon-from-url", "gog_1", server.base_url() + "/page"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "Échec du téléchargement:\nle contenu reçu n'est ni une image ni une vidéo (text/html)\n");
    EXPECT_EQ(cli_run({"icon-from-url", "nope", address}).code, 1);
    EXPECT_EQ(cli_run({"icon-from-url", "gog_1"}).code, 2);
    EXPECT_EQ(read_text(env.app_paths().db_file), before);
}
