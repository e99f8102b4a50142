// "➕ Ajouter jeux" → "Scanner plateformes" from the window, end to end.
#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>

#include "core/library/store.h"
#include "core/utils/prefs.h"
#include "qt_support/scripted_prompts.h"
#include "qt_support/wait.h"
#include "support/discovery_fixtures.h"
#include "support/recording_os.h"
#include "support/test_env.h"
#include "ui/discovery/scan_controller.h"
#include "ui/discovery/select_games_dialog.h"
#include "ui/shell/orvanthelis.h"

using namespace orvan;
using namespace orvan::testing;

TEST(WindowScan, PlatformScanOffersNewGamesAndAddsTheTickedOnes) {
    TestEnv env;
    DriveFixture drives(env);
    ScopedRecordingOs os;
    write_text(drives.c("ProgramData/Epic/EpicGamesLauncher/Data/Manifests/Hades.item"),
               R"({"AppName": "Hades", "DisplayName": "Hadès"})");
    const auto p = env.app_paths();
    json::Json only_epic = json::Json::object();
    for (const char* k : {"steam", "gog", "ubisoft", "battlenet", "battlenet_reg", "xbox", "rockstar", "origin"})
        only_epic[k] = false;
    only_epic["epic"] = true;
    prefs::PrefsStore(p.prefs_file).set("providers", only_epic);

    auto prompts = std::make_shared<ScriptedPrompts>();
    int dialogs = 0;
    ui::AppContext ctx;
    ctx.paths = p;
    ctx.safe_mode = true;
    ctx.prompts = prompts;
    ctx.run_selection_dialog = [&](ui::SelectGamesDialog& d) {
        ++dialogs;
        d._set_all(true);
        return true;
    };
    ui::OrvanThelis w(ctx);
    w.show();
    w.scan_all();
    EXPECT_TRUE(w.scan_controller()->scan_running());
    ORVAN_WAIT_FOR(!w.scan_controller()->scan_running(), 10000);
    ORVAN_WAIT_FOR((dialogs) == (1), 5000);
    EXPECT_EQ(dialogs, 1);
    ASSERT_EQ(w.games().size(), 1u);
    EXPECT_EQ(w.games()[0]->id(), "epic_Hades");
    EXPECT_FALSE(w.games()[0]->is_null("added_ts"));
    ASSERT_TRUE(w.library().wait_for_saves());  // written by the window's writer thread
    EXPECT_NE(read_text(p.db_file).find("Hadès"), std::string::npos) << "saved at once";
    ASSERT_FALSE(prompts->shown.empty());
    EXPECT_EQ(prompts->shown.back().text, "1 jeu(x) ajouté(s).");
    EXPECT_EQ(w.filtered().size(), 1u);

    // A second scan finds nothing new.
    w.scan_all();
    ORVAN_WAIT_FOR(!w.scan_controller()->scan_running(), 10000);
    ORVAN_WAIT_FOR((QString::fromStdString(prompts->shown.back().text)) == (QStringLiteral("Aucun nouveau jeu à ajouter.")), 5000);
    EXPECT_EQ(QString::fromStdString(prompts->shown.back().text), QStringLiteral("Aucun nouveau jeu à ajouter."));
    EXPECT_EQ(dialogs, 1);
}
