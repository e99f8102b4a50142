// The window's uninstall procedure: the prompts' questions, hand-overs off the UI thread, one
// commit and the view's refresh; the summary box as the user sees it.
#include "ui/view/uninstall_controller.h"

#include <gtest/gtest.h>

#include <QMessageBox>

#include "qt_support/artifacts.h"
#include "qt_support/scripted_prompts.h"
#include "support/recording_os.h"
#include "support/test_env.h"

using namespace orvan;
using namespace orvan::testing;

TEST(UninstallController, RunsTheProcedureThroughThePromptsAndRefreshesOnce) {
    TestEnv env;
    ScopedRecordingOs os;
    library::Library lib(env.app_paths().db_file);
    // Dota, Fortnite and Witcher are handed over, while steam_x and e1 end up as failures, so one
    // run covers both outcomes. The number in steam_570 reappears in the Steam address expected
    // below, and the Fn of epic_Fn in the Epic one.
    for (auto [id, name, platform] : {std::tuple{"steam_570", "Dota", "Steam"}, {"steam_x", "Cassé", "Steam"},
                                      {"e1", "Sans désinstalleur", "Custom"}, {"epic_Fn", "Fortnite", "Epic"},
                                      {"gog_1", "Witcher", "GOG"}})
        lib.append(library::make_record({.id = id, .name = name, .platform = platform}));
    ScriptedPrompts prompts;
    QWidget window;
    std::vector<library::Change> refreshed;
    // The selection is a fixed list, so no grid is needed. The refresh callback captures the
    // vector by reference, which is why it is declared before the controller.
    ui::UninstallController ctl(
        lib, prompts, &window, [] { return std::vector<std::string>{"steam_570", "steam_x", "e1", "epic_Fn", "gog_1"}; },
        [&](const library::Change& c) { refreshed.push_back(c); });
    // Confirm; Dota: remove; Fortnite: keep; Witcher: remove.
    prompts.questions = {true, true, false, true};
    // Four answers serve five games: one for the confirmation and one for each game handed over;
    // the two failures ask nothing.
    ctl.uninstall_selected();
    EXPECT_FALSE(ctl.running());
    EXPECT_EQ(os.os().calls(), (std::vector<std::string>{"start_process: steam [steam://nav/games/details/570] in ",
                                                         "shell_open: com.epicgames.launcher://apps/Fn"}));
    ASSERT_EQ(refreshed.size(), 1u);
    EXPECT_EQ(refreshed[0].kind, library::Change::Kind::Removed);
    EXPECT_EQ(refreshed[0].ids, (std::vector<std::string>{"steam_570", "gog_1"}));
    EXPECT_TRUE(refreshed[0].animate);
    // Read back from the file through a separate store: five records less the two removed leave
    // three, Fortnite among them.
    EXPECT_EQ(library::LibraryStore(env.app_paths().db_file).load_db().size(), 3u);
    ASSERT_FALSE(prompts.shown.empty());
    const auto& summary = prompts.shown.back();
    EXPECT_EQ(summary.kind, "information");
    EXPECT_EQ(summary.title, "Désinstallation");
    // Fortnite counts as a success although its record was kept, hence 3 successes against 2
    // removed ids.
    EXPECT_EQ(summary.text, "Désinstallation terminée :\n\n✅ 3 jeu(s) désinstallé(s) avec succès\n❌ 2 échec(s) :\n"
                            "  • Cassé\n  • Sans désinstalleur");

    // Rebuilt from the recorded title and text just for the picture; nothing is asserted on it.
    QMessageBox box(QMessageBox::Information, QString::fromStdString(summary.title),
                    QString::fromStdString(summary.text), QMessageBox::Ok);
    box.show();
    box.adjustSize();
    save_test_picture(box.grab().toImage(), QStringLiteral("uninstall"), QStringLiteral("uninstall_summary.png"));
}
