// The options dialog through its real widgets: each tab filled from a preferences fixture,
// edited, and OK and Cancel checked against the file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>

#include "core/utils/json.h"
#include "core/utils/prefs.h"
#include "services/maintenance/cache_maintenance.h"
#include "qt_support/artifacts.h"
#include "qt_support/scripted_prompts.h"
#include "support/memory_credentials.h"
#include "support/steam_fixtures.h"
#include "support/sysinfo_fixtures.h"
#include "support/test_env.h"
#include "ui/effects/themes.h"
#include "ui/gamepad/manette_tab.h"
#include "ui/gamepad/pad_controller.h"
#include "ui/options/icones_tab.h"
#include "ui/options/options_dialog.h"
#include "ui/options/plateformes_tab.h"
#include "ui/options/reset_dialog.h"
#include "ui/shell/orvanthelis.h"
#include "ui/shell/shortcuts_dialog.h"
#include "ui/steam/steam_settings_dialog.h"

namespace fs = std::filesystem;
using namespace orvan;
using json::Json;
using ui::OptionsDialog;

namespace {

// Runs `fn` on the modal window that the next call opens, once it is shown.
void on_next_modal(std::function<void(QWidget*)> fn) {
    QTimer::singleShot(0, [fn = std::move(fn)] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) {
            on_next_modal(fn);
            return;
        }
        fn(w);
    });
}

QPushButton* dialog_button(QWidget* dialog, QDialogButtonBox::StandardButton which) {
    for (auto* box : dialog->findChildren<QDialogButtonBox*>())
        if (auto* b = box->button(which)) return b;
    return nullptr;
}

struct OptionsFixture {
    orvan::testing::TestEnv env;
    orvan::testing::ScopedOs<orvan::testing::MemoryCredentialOs> os;
    orvan::testing::ScriptedPrompts prompts;
    orvan::testing::SteamStack steam;
    paths::AppPaths p = env.app_paths();
    std::vector<std::string> calls;  // the window's operations, in order
    std::vector<int> brightness;

    OptionsFixture() {
        env.set("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        orvan::testing::write_sysinfo_root(env.root() / "sys");
        env.set("ORVANTHELIS_SYSINFO_ROOT", (env.root() / "sys").string());
        paths::create_user_dirs(p);
    }
    void write_prefs(const std::string& text) { orvan::testing::write_text(p.prefs_file, text); }
    std::string prefs_text() const { return orvan::testing::read_text(p.prefs_file); }
    Json prefs() const { return prefs::PrefsStore(p.prefs_file)._load_prefs(); }
    fs::path autostart_file() const { return env.home() / ".config/autostart/orvanthelis.desktop"; }

    ui::OptionsContext context(bool with_host = true) {
        ui::OptionsContext ctx;
        ctx.paths = p;
        ctx.prompts = &prompts;
        ctx.steam = ui::SteamDialogServices{&steam.config(), &steam.service()};
        if (with_host) {
            ctx.host.set_brightness_alpha = [this](int v) { brightness.push_back(v); };
            ctx.host.apply_display_prefs = [this] { calls.push_back("display"); };
            ctx.host.apply_tray_icon = [this] {
                calls.push_back("tray:" + prefs().value("tray_icon_path", std::string("?")));
            };
            ctx.host.open_tutorial = [this] { calls.push_back("tutorial"); };
            ctx.host.show_shortcuts = [this] { calls.push_back("shortcuts"); };
        }
        return ctx;
    }
    // Shown (not run): clicks land on laid-out widgets.
    std::unique_ptr<OptionsDialog> open(bool with_host = true) {
        auto d = std::make_unique<OptionsDialog>(context(with_host));
        d->show();
        return d;
    }
};

const char* const kFullPrefs = R"({
  "theme": "Rouge",
  "on_close": "minimize",
  "brightness_alpha": 42,
  "lock_fullscreen": true,
  "force_fullscreen_startup": false,
  "tray_icon_path": "/icônes/tray.png",
  "grid_show_labels": false,
  "icon_size_px": 190,
  "topbar_density": "weird",
  "topbar_alignment": "espacé",
  "topbar_groups": true,
  "ui_scale_percent": 175,
  "contrast_high": true,
  "focus_visible": false,
  "providers": {"gog": false, "other": 1},
  "media": {"min_upscale_height": 4000, "sharpen": false, "keep": "me"},
  "icons": {"hamming_max": 9},
  "unknown": [1, 2]
})";

}  // namespace

TEST(OptionsDialog, EveryTabIsFilledFromThePreferencesAndOpeningSavesNothing) {
    OptionsFixture f;
    f.write_prefs(kFullPrefs);
    auto d = f.open();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Options"));
    EXPECT_EQ(d->size(), QSize(720, 540));
    QStringList tabs;
    for (int i = 0; i < d->tabs()->count(); ++i)
        tabs << d->tabs()->tabText(i).replace(QStringLiteral("&&"), QStringLiteral("&"));
    EXPECT_EQ(tabs, (QStringList{QStringLiteral("Général"), QStringLiteral("Système"),
                                 QStringLiteral("Affichage de OrvanThelis"), QStringLiteral("Plateformes"),
                                 QStringLiteral("Icônes & Médias"), QStringLiteral("Manette"),
                                 QStringLiteral("À propos")}));
    EXPECT_EQ(d->tabs()->widget(5), d->manette_tab());
    // Général
    EXPECT_FALSE(d->autostart_check()->isChecked());
    EXPECT_TRUE(d->close_minimize_radio()->isChecked());
    EXPECT_EQ(d->brightness_slider()->value(), 42);
    EXPECT_TRUE(d->lock_fullscreen_check()->isChecked());
    EXPECT_FALSE(d->force_fullscreen_check()->isChecked());
    EXPECT_EQ(d->tray_icon_label()->toolTip(), QStringLiteral("/icônes/tray.png"));
    // Système
    EXPECT_TRUE(d->system_text()->isReadOnly());
    EXPECT_TRUE(d->system_text()->toPlainText().startsWith(QStringLiteral("Système: Debian GNU/Linux 12 (bookworm)\n")));
    EXPECT_TRUE(d->system_text()->toPlainText().endsWith(QStringLiteral("\nRAM: 16.0 Go")));
    // Affichage
    EXPECT_FALSE(d->labels_check()->isChecked());
    EXPECT_EQ(d->icon_size_combo()->currentText(), QStringLiteral("Grand (190px)"));
    EXPECT_EQ(d->density_combo()->currentText(), QStringLiteral("normal"));
    EXPECT_EQ(d->alignment_combo()->currentText(), QStringLiteral("espacé"));
    EXPECT_TRUE(d->groups_check()->isChecked());
    EXPECT_TRUE(d->transparency_check()->isChecked());
    EXPECT_EQ(d->scale_combo()->currentText(), QStringLiteral("100%"));
    EXPECT_TRUE(d->contrast_check()->isChecked());
    EXPECT_FALSE(d->focus_check()->isChecked());
    // Plateformes: only gog unchecked.
    for (const auto& [key, text] : ui::PlateformesTab::provider_boxes())
        EXPECT_EQ(d->plateformes_tab()->box(key)->isChecked(), key != "gog") << key;
    // Icônes & Médias: out of range shows the bound.
    EXPECT_EQ(d->icones_tab()->min_height_spin()->value(), 2048);
    EXPECT_FALSE(d->icones_tab()->sharpen_check()->isChecked());
    EXPECT_EQ(d->icones_tab()->hamming_spin()->value(), 9);
    EXPECT_TRUE(f.calls.empty());
    EXPECT_TRUE(f.brightness.empty());
    d.reset();
    EXPECT_EQ(f.prefs_text(), kFullPrefs) << "opening and closing saves nothing";
}

TEST(OptionsDialog, StoredValuesOfEveryKindPickTheirEntries) {
    const struct {
        const char* prefs;
        int icon_size, density, alignment, scale;
    } cases[] = {
        {"{}", 1, 1, 0, 0},
        {R"({"icon_size_px": 120})", 0, 1, 0, 0},
        {R"({"icon_size_px": 121})", 1, 1, 0, 0},
        {R"({"icon_size_px": 179.9})", 1, 1, 0, 0},
        {R"({"icon_size_px": 180})", 2, 1, 0, 0},
        // Values of the wrong kind leave the combo boxes at their first entries.
        {R"({"icon_size_px": "150", "topbar_density": 5, "topbar_alignment": 1, "ui_scale_percent": "125"})", 0, 0, 0, 0},
        {R"({"topbar_density": "large", "topbar_alignment": "centré", "ui_scale_percent": 125})", 1, 2, 1, 2},
        {R"({"topbar_alignment": "droite", "ui_scale_percent": 150})", 1, 1, 0, 3},
    };
    for (const auto& c : cases) {
        OptionsFixture f;
        f.write_prefs(c.prefs);
        auto d = f.open();
        EXPECT_EQ(d->icon_size_combo()->currentIndex(), c.icon_size) << c.prefs;
        EXPECT_EQ(d->density_combo()->currentIndex(), c.density) << c.prefs;
        EXPECT_EQ(d->alignment_combo()->currentIndex(), c.alignment) << c.prefs;
        EXPECT_EQ(d->scale_combo()->currentIndex(), c.scale) << c.prefs;
        EXPECT_EQ(f.prefs_text(), c.prefs);
    }
}

TEST(OptionsDialog, CancelKeepsWhatWasAppliedLiveAndNothingElse) {
    OptionsFixture f;
    f.write_prefs(kFullPrefs);
    auto d = f.open();
    // A display change: all ten keys saved and applied at once; 175 goes back as 100.
    d->icon_size_combo()->setCurrentIndex(0);
    EXPECT_EQ(f.calls, std::vector<std::string>{"display"});
    Json after = f.prefs();
    EXPECT_EQ(after["icon_size_px"], 110);
    EXPECT_EQ(after["ui_scale_percent"], 100);
    EXPECT_EQ(after["topbar_density"], "normal");
    EXPECT_EQ(after["unknown"], Json::parse("[1, 2]"));
    // The brightness acts live but is not stored.
    d->brightness_slider()->setValue(77);
    EXPECT_EQ(f.brightness, std::vector<int>{77});
    // The platforms tab's own button stores at once.
    d->plateformes_tab()->box("epic")->setChecked(false);
    QTest::mouseClick(d->plateformes_tab()->apply_button(), Qt::LeftButton);
    // Edits that only OK stores.
    d->lock_fullscreen_check()->setChecked(false);
    d->close_exit_radio()->setChecked(true);
    d->autostart_check()->setChecked(true);
    d->icones_tab()->hamming_spin()->setValue(2);
    QTest::mouseClick(dialog_button(d.get(), QDialogButtonBox::Cancel), Qt::LeftButton);
    EXPECT_EQ(d->result(), QDialog::Rejected);

    const Json stored = f.prefs();
    EXPECT_EQ(stored["icon_size_px"], 110);
    EXPECT_EQ(stored["brightness_alpha"], 42);
    EXPECT_EQ(stored["lock_fullscreen"], true);
    EXPECT_EQ(stored["on_close"], "minimize");
    EXPECT_EQ(stored["icons"]["hamming_max"], 9);
    EXPECT_EQ(stored["providers"]["epic"], false);
    EXPECT_EQ(stored["providers"]["gog"], false);
    EXPECT_EQ(stored["providers"]["other"], 1);
    EXPECT_FALSE(fs::exists(f.autostart_file()));
    EXPECT_EQ(f.calls, std::vector<std::string>{"display"});
}

TEST(OptionsDialog, OkStoresEverySettingInTheAcceptStepsOrder) {
    OptionsFixture f;
    f.write_prefs(kFullPrefs);
    auto d = f.open();
    d->autostart_check()->setChecked(true);
    d->close_exit_radio()->setChecked(true);
    d->brightness_slider()->setValue(30);
    d->force_fullscreen_check()->setChecked(true);
    d->plateformes_tab()->box("epic")->setChecked(false);
    d->icones_tab()->sharpen_check()->setChecked(true);
    f.prompts.texts.push_back(QStringLiteral("/images/mon icône.ico"));
    QTest::mouseClick(d->tray_choose_button(), Qt::LeftButton);
    ASSERT_EQ(f.prompts.shown.size(), 1u);
    EXPECT_EQ(f.prompts.shown[0].title, "Choisir une icône");
    EXPECT_EQ(f.prompts.shown[0].text, "Images (*.ico *.png *.jpg *.jpeg)");
    EXPECT_EQ(d->pending_tray_icon(), QStringLiteral("/images/mon icône.ico"));
    EXPECT_EQ(f.prefs()["tray_icon_path"], "/icônes/tray.png") << "the icon is stored by OK only";
    f.calls.clear();

    QTest::mouseClick(dialog_button(d.get(), QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    const Json s = f.prefs();
    EXPECT_EQ(s["theme"], "Rouge");
    EXPECT_EQ(s["icon_size_px"], 190);
    EXPECT_EQ(s["ui_scale_percent"], 100);
    EXPECT_EQ(s["grid_show_labels"], false);
    EXPECT_EQ(s["force_fullscreen_startup"], true);
    EXPECT_EQ(s["lock_fullscreen"], true);
    EXPECT_EQ(s["media"], Json::parse(R"({"min_upscale_height": 2048, "sharpen": true, "keep": "me"})"));
    EXPECT_EQ(s["icons"]["hamming_max"], 9);
    ASSERT_EQ(s["providers"].size(), 11u);  // the ten boxes and the unknown key
    EXPECT_EQ(s["providers"]["epic"], false);
    EXPECT_EQ(s["providers"]["steam_web"], true);
    EXPECT_EQ(s["on_close"], "exit");
    EXPECT_EQ(s["brightness_alpha"], 30);
    EXPECT_EQ(s["tray_icon_path"], "/images/mon icône.ico");
    EXPECT_EQ(s["unknown"], Json::parse("[1, 2]"));
    // The display is applied after the first save, the icon after the second.
    EXPECT_EQ(f.calls, (std::vector<std::string>{"display", "tray:/images/mon icône.ico"}));
    EXPECT_TRUE(fs::exists(f.autostart_file()));
    EXPECT_TRUE(f.prompts.shown.size() == 1u) << "no box on a successful OK";

    // Opened again: unchecking the start box and OK removes the entry; the reset icon is "".
    auto again = f.open();
    EXPECT_TRUE(again->autostart_check()->isChecked());
    again->autostart_check()->setChecked(false);
    QTest::mouseClick(again->tray_reset_button(), Qt::LeftButton);
    EXPECT_EQ(again->tray_icon_label()->text(), QStringLiteral("(icône par défaut)"));
    again->accept();
    EXPECT_FALSE(fs::exists(f.autostart_file()));
    EXPECT_EQ(f.prefs()["tray_icon_path"], "");
}

TEST(OptionsDialog, WithoutAWindowNothingIsCalledAndAFailedAutostartIsSaid) {
    OptionsFixture f;
    auto d = f.open(/*with_host=*/false);
    EXPECT_EQ(d->tutorial_button(), nullptr) << "no tutorial to open without the window";
    EXPECT_EQ(d->shortcuts_button(), nullptr) << "no shortcut help without the window";
    d->brightness_slider()->setValue(10);
    d->scale_combo()->setCurrentIndex(3);
    EXPECT_EQ(f.prefs()["ui_scale_percent"], 150);
    // The configuration folder is a file: the entry cannot be written.
    orvan::testing::write_text(f.env.home() / ".config", "not a folder");
    d->autostart_check()->setChecked(true);
    d->accept();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_TRUE(f.calls.empty());
    ASSERT_EQ(f.prompts.shown.size(), 1u);
    EXPECT_EQ(f.prompts.shown[0].kind, "warning");
    EXPECT_EQ(f.prompts.shown[0].text.rfind("Impossible de régler le démarrage automatique :\n", 0), 0u);
    EXPECT_EQ(f.prefs()["brightness_alpha"], 10);
}

TEST(OptionsDialog, ResetAsksForTheWordThenRunsTheLevelAndOkWritesTheDisplayBack) {
    OptionsFixture f;
    f.write_prefs(kFullPrefs);
    auto d = f.open();
    bool refused_stayed_open = false;
    on_next_modal([&](QWidget* w) {
        auto* r = qobject_cast<ui::ResetDialog*>(w);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->windowTitle(), QStringLiteral("Réinitialiser OrvanThelis"));
        EXPECT_TRUE(r->level_radio(options::ResetLevel::Ui)->isChecked());
        r->confirm_edit()->setText(QStringLiteral("confirme"));
        QTest::mouseClick(dialog_button(r, QDialogButtonBox::Ok), Qt::LeftButton);
        refused_stayed_open = r->isVisible();
        // The export, from the same dialog.
        const fs::path out = f.env.root() / "export.json";
        f.prompts.texts.push_back(QString::fromStdString(out.string()));
        QTest::mouseClick(r->export_button(), Qt::LeftButton);
        EXPECT_EQ(orvan::testing::read_text(out), json::dumps(f.prefs(), 2));
        r->confirm_edit()->setText(QStringLiteral("  confirmer "));
        QTest::mouseClick(dialog_button(r, QDialogButtonBox::Ok), Qt::LeftButton);
    });
    QTest::mouseClick(d->reset_button(), Qt::LeftButton);
    EXPECT_TRUE(refused_stayed_open);
    std::vector<std::string> boxes;
    for (const auto& s : f.prompts.shown) boxes.push_back(s.kind + "|" + s.title + "|" + s.text);
    const std::string data = f.p.data_dir.string();
    EXPECT_EQ(boxes, (std::vector<std::string>{
                         "warning|OrvanThelis|Veuillez taper CONFIRMER pour valider.",
                         "save_file|Exporter la configuration|JSON (*.json)",
                         "information|OrvanThelis|Export effectué.",
                         "information|OrvanThelis|Réinitialisation effectuée. Relancez l’application."}));
    Json s = f.prefs();
    EXPECT_FALSE(s.contains("icon_size_px"));
    EXPECT_FALSE(s.contains("focus_visible"));
    EXPECT_EQ(s["theme"], "Rouge");
    EXPECT_EQ(s["brightness_alpha"], 42);
    // OK writes the display keys back from the widgets.
    d->accept();
    s = f.prefs();
    EXPECT_EQ(s["icon_size_px"], 190);
    EXPECT_EQ(s["focus_visible"], false);
}

TEST(OptionsDialog, ThePlatformsTabOpensTheSteamSettingsAndReloadsFromTheFileWhenAccepted) {
    OptionsFixture f;
    f.write_prefs(R"({"providers": {"epic": true}})");
    auto d = f.open();
    auto* tab = d->plateformes_tab();
    tab->box("epic")->setChecked(false);
    // The real Steam settings dialog, cancelled: the boxes stay as they are.
    bool was_steam_dialog = false;
    on_next_modal([&](QWidget* w) {
        was_steam_dialog = qobject_cast<ui::SteamSettingsDialog*>(w) != nullptr;
        w->close();
    });
    QTest::mouseClick(tab->steam_button(), Qt::LeftButton);
    EXPECT_TRUE(was_steam_dialog);
    EXPECT_FALSE(tab->box("epic")->isChecked());
    // Accepted: the stored values come back.
    tab->run_steam_settings = [](QWidget*) { return true; };
    QTest::mouseClick(tab->steam_button(), Qt::LeftButton);
    EXPECT_TRUE(tab->box("epic")->isChecked());
    // A failure in it is said.
    tab->run_steam_settings = [](QWidget*) -> bool { throw std::runtime_error("boom"); };
    tab->configure_steam_web();
    ASSERT_FALSE(f.prompts.shown.empty());
    EXPECT_EQ(f.prompts.shown.back().kind + "|" + f.prompts.shown.back().title + "|" + f.prompts.shown.back().text,
              "critical|Erreur|Erreur lors de l'ouverture de la configuration : boom");
}

TEST(OptionsDialog, BrokenEntriesOfTheTabsNeitherCrashNorLockTheDialog) {
    OptionsFixture f;
    f.write_prefs(R"({"providers": "all", "media": [1], "icons": {"hamming_max": 30}})");
    auto d = f.open();
    // `providers` that is not a mapping reads as empty; `media` stops the icons tab's loading.
    EXPECT_TRUE(d->plateformes_tab()->box("steam_web")->isChecked());
    EXPECT_EQ(d->icones_tab()->min_height_spin()->value(), 64);
    EXPECT_EQ(d->icones_tab()->hamming_spin()->value(), 4);
    d->accept();
    const Json s = f.prefs();
    EXPECT_EQ(s["media"], Json::parse("[1]"));
    EXPECT_EQ(s["icons"]["hamming_max"], 30) << "the icons tab stops at the broken media entry";
    EXPECT_EQ(s["providers"].size(), 10u);
}

TEST(OptionsDialog, ReleaseNotesShowTheChangelogBesideTheProgram) {
    OptionsFixture f;
    EXPECT_EQ(ui::release_notes_text(f.p.root_dir), QStringLiteral("Aucune note disponible."));
    orvan::testing::write_text(f.p.root_dir / "CHANGELOG.md", "# Notes\n\n- Écran « Options »\n");
    auto d = f.open();
    QString shown, title;
    on_next_modal([&](QWidget* w) {
        title = w->windowTitle();
        if (auto* t = w->findChild<QPlainTextEdit*>()) shown = t->toPlainText();
        EXPECT_EQ(w->size(), QSize(640, 480));
        QTest::mouseClick(dialog_button(w, QDialogButtonBox::Close), Qt::LeftButton);
    });
    QTest::mouseClick(d->release_notes_button(), Qt::LeftButton);
    EXPECT_EQ(title, QStringLiteral("Notes de version"));
    EXPECT_EQ(shown, QStringLiteral("# Notes\n\n- Écran « Options »\n"));
    // The build puts the project's notes beside the program.
    const fs::path built = fs::path(ORVAN_TEST_BUILD_DIR) / "src" / "CHANGELOG.md";
    const fs::path source = fs::path(ORVAN_TEST_FIXTURES_DIR).parent_path().parent_path() / "CHANGELOG.md";
    ASSERT_TRUE(fs::exists(built));
    EXPECT_EQ(orvan::testing::read_text(built), orvan::testing::read_text(source));
}

TEST(OptionsDialog, TheTutorialButtonCallsTheWindow) {
    OptionsFixture f;
    auto d = f.open();
    ASSERT_NE(d->tutorial_button(), nullptr);
    QTest::mouseClick(d->tutorial_button(), Qt::LeftButton);
    EXPECT_EQ(f.calls, std::vector<std::string>{"tutorial"});
}

TEST(OptionsDialog, TheMainWindowsOptionsButtonOpensIt) {
    OptionsFixture f;
    ui::AppContext ctx;
    ctx.paths = f.p;
    ctx.safe_mode = true;
    auto prompts = std::make_shared<orvan::testing::ScriptedPrompts>();
    ctx.prompts = prompts;
    ui::OrvanThelis w(ctx);
    QPushButton* button = nullptr;
    for (auto* b : w.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("⚙️ Options")) button = b;
    ASSERT_NE(button, nullptr);
    bool opened = false;
    on_next_modal([&](QWidget* m) {
        opened = qobject_cast<OptionsDialog*>(m) != nullptr && m->parentWidget() == &w;
        // The slider moves the window's brightness overlay at once.
        if (auto* d = qobject_cast<OptionsDialog*>(m)) d->brightness_slider()->setValue(50);
        static_cast<QDialog*>(m)->reject();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(opened);
    ASSERT_TRUE(w.grid()->bg_light);
    EXPECT_EQ(w.grid()->bg_light->styleSheet(), QStringLiteral("background-color: rgba(255,255,255,100);"));
    EXPECT_FALSE(f.prefs().contains("brightness_alpha")) << "Cancel stores no brightness";
}

// The display tab's maintenance group and the icons tab's web de-duplication, through their
// buttons over a small cache: logs, one thumbnail, two equal web files and two pictures one
// average-hash bit apart.
TEST(OptionsDialog, TheMaintenanceButtonsAnalyseCleanAndDeduplicateTheFixtureCache) {
    OptionsFixture f;
    const std::string half_mib(512 * 1024, 'w');
    orvan::testing::write_text(f.p.logs_dir / "kestavo.log", std::string(1024, 'l'));
    orvan::testing::write_text(f.p.logs_dir / "kestavo.jsonl", std::string(1024, 'j'));
    orvan::testing::write_text(f.p.cache_dir / "thumb.png", std::string(1024 * 1024, 't'));
    orvan::testing::write_text(f.p.web_icon_dir / "a.bin", half_mib);
    orvan::testing::write_text(f.p.web_icon_dir / "B.bin", half_mib);
    auto d = f.open();
    auto wait_box = [&](size_t n) { return QTest::qWaitFor([&] { return f.prompts.shown.size() >= n; }, 10000); };

    EXPECT_EQ(d->cache_label()->text(), QStringLiteral("Cache : inconnu"));
    EXPECT_EQ(d->clean_all_button()->text(), QStringLiteral("Nettoyer && dédupliquer (tout)")) << "shown with its ampersand";
    QTest::mouseClick(d->analyse_button(), Qt::LeftButton);
    EXPECT_EQ(d->cache_label()->text(), QStringLiteral("Icônes: 1.0 Mo | Icônes web: 1.0 Mo  —  Total: 2.0 Mo"));

    QTest::mouseClick(d->clean_all_button(), Qt::LeftButton);
    EXPECT_FALSE(d->clean_all_button()->isEnabled()) << "one run at a time";
    ASSERT_TRUE(wait_box(1));
    EXPECT_EQ(f.prompts.shown[0].kind + "|" + f.prompts.shown[0].title + "|" + f.prompts.shown[0].text,
              "information|OrvanThelis|Nettoyage complet terminé.\nLogs/Cache : 3 fichiers traités\n"
              "Doublons cache : 0/0 supprimés\nDoublons web : 1/2 supprimés\nEspace total récupéré : 1.5 Mo");
    EXPECT_EQ(d->cache_label()->text(), QStringLiteral("Icônes: 0.0 Mo | Icônes web: 0.5 Mo  —  Total: 0.5 Mo"));
    EXPECT_TRUE(d->clean_all_button()->isEnabled());
    EXPECT_EQ(orvan::testing::read_text(f.p.logs_dir / "kestavo.log"), "") << "emptied, not deleted";
    EXPECT_FALSE(fs::exists(f.p.logs_dir / "kestavo.jsonl"));
    EXPECT_TRUE(fs::exists(f.p.web_icon_dir / "a.bin"));
    EXPECT_FALSE(fs::exists(f.p.web_icon_dir / "B.bin"));

    // Left half black, right half white; the large copy has one more white cell of the 8 × 8
    // reduction, so its hash is one bit away.
    auto picture = [](int side, bool extra_cell) {
        QImage img(side, side, QImage::Format_RGB32);
        img.fill(Qt::black);
        QPainter p(&img);
        p.fillRect(side / 2, 0, side / 2, side, Qt::white);
        if (extra_cell) p.fillRect(0, 0, side / 8, side / 8, Qt::white);
        return img;
    };
    ASSERT_TRUE(picture(64, false).save(QString::fromStdString((f.p.web_icon_dir / "small.png").string())));
    ASSERT_TRUE(picture(128, true).save(QString::fromStdString((f.p.web_icon_dir / "large.png").string())));
    auto* icons = d->icones_tab();
    ASSERT_TRUE(icons->dedup_button()->isVisibleTo(icons));
    EXPECT_EQ(icons->dedup_button()->text(), QStringLiteral("Dédoublonner les icônes Web…"));
    d->tabs()->setCurrentWidget(icons);
    const struct {
        int limit;
        const char* text;
    } runs[] = {
        {0, "Dédoublonnage visuel terminé.\nSupprimés: 0\nEspace libéré: 0.00 Mo"},  // strict: both kept
        {1, "Dédoublonnage visuel terminé.\nSupprimés: 1\nEspace libéré: 0.00 Mo"},  // the smaller picture goes
    };
    size_t boxes = f.prompts.shown.size();
    for (const auto& run : runs) {
        icons->hamming_spin()->setValue(run.limit);
        QTest::mouseClick(icons->dedup_button(), Qt::LeftButton);
        ASSERT_TRUE(wait_box(++boxes));
        EXPECT_EQ(f.prompts.shown.back().kind + "|" + f.prompts.shown.back().title + "|" + f.prompts.shown.back().text,
                  std::string("information|Icônes Web|") + run.text);
        EXPECT_EQ(services::maintenance::dedup_hamming_max(), run.limit) << "the button applies the limit first";
    }
    EXPECT_TRUE(fs::exists(f.p.web_icon_dir / "large.png"));
    EXPECT_FALSE(fs::exists(f.p.web_icon_dir / "small.png"));
    EXPECT_TRUE(fs::exists(f.p.web_icon_dir / "a.bin"));
    services::maintenance::set_dedup_hamming_max(Json(4));
    EXPECT_EQ(f.prefs_text(), "") << "the maintenance stores no preference";
}

// The general tab's button runs the window's own help window above the options, where it can be
// used and closed; afterwards F1 shows that same window again, without modality.
TEST(OptionsDialog, TheShortcutsButtonRunsTheWindowsHelpAboveTheOptions) {
    OptionsFixture f;
    ui::AppContext ctx;
    ctx.paths = f.p;
    ctx.safe_mode = true;
    ctx.prompts = std::make_shared<orvan::testing::ScriptedPrompts>();
    ui::OrvanThelis w(ctx);
    w.show_shortcuts();  // already open from F1 before the options
    QPointer<ui::ShortcutsDialog> kept = w.shortcuts_dialog();
    ASSERT_TRUE(kept);
    bool ran_on_top = false, closed = false;
    on_next_modal([&](QWidget* m) {
        auto* d = qobject_cast<OptionsDialog*>(m);
        ASSERT_NE(d, nullptr);
        ASSERT_NE(d->shortcuts_button(), nullptr);
        EXPECT_EQ(d->shortcuts_button()->text(), QStringLiteral("Voir les raccourcis clavier (F1)"));
        std::function<void()> wait_for_help = [&] {
            auto* help = qobject_cast<ui::ShortcutsDialog*>(QApplication::activeModalWidget());
            if (!help) return QTimer::singleShot(5, wait_for_help);
            ran_on_top = help == kept && help->isVisible() &&
                         help->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            // A click through the window system: a window blocked by the options would drop it.
            for (auto* b : help->findChildren<QPushButton*>())
                if (b->text() == QStringLiteral("Fermer")) QTest::mouseClick(b, Qt::LeftButton);
        };
        QTimer::singleShot(0, wait_for_help);
        QTest::mouseClick(d->shortcuts_button(), Qt::LeftButton);
        closed = kept && !kept->isVisible();
        EXPECT_TRUE(d->isVisible()) << "the options stay open";
        d->reject();
    });
    w.open_options();
    EXPECT_TRUE(ran_on_top);
    EXPECT_TRUE(closed) << "its Fermer button closed it";
    w.show_shortcuts();
    EXPECT_EQ(w.shortcuts_dialog(), kept.data()) << "the window keeps one help window";
    EXPECT_TRUE(kept->isVisible());
    EXPECT_EQ(kept->windowModality(), Qt::NonModal);
    EXPECT_FALSE(kept->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

// The gamepad tab applies through the window: its eleven keys are stored a quarter of a second
// after opening, even when cancelled, and a running worker is restarted once per burst.
TEST(OptionsDialog, TheGamepadTabAppliesLiveThroughTheWindowAndOkStoresItsKeys) {
    OptionsFixture f;
    f.write_prefs(R"({"theme": "Rouge"})");
    ui::AppContext ctx;
    ctx.paths = f.p;
    ctx.safe_mode = true;
    ctx.prompts = std::make_shared<orvan::testing::ScriptedPrompts>();
    ui::OrvanThelis w(ctx);
    w.toggle_pad_mouse();
    ASSERT_TRUE(w.pad_controller()->worker());
    const int started = w.pad_controller()->workers_started();
    const std::vector<std::string> pad_keys = {
        "pad_mouse_autostart", "pad_controller_index", "pad_sensitivity", "pad_accel_power",
        "pad_deadzone", "pad_use_right_prec", "pad_precision_scale", "pad_invert_y",
        "pad_scroll_per_trigger", "pad_poll_hz", "pad_pause_inactive"};
    int after_open = -1, after_burst = -1;
    on_next_modal([&](QWidget* m) {
        auto* d = qobject_cast<OptionsDialog*>(m);
        ASSERT_NE(d, nullptr);
        ASSERT_NE(d->manette_tab(), nullptr);
        QTest::qWait(ui::ManetteTab::LIVE_APPLY_MS + 150);
        after_open = w.pad_controller()->workers_started();
        // Twelve to fifteen in steps of one half: one application, after the last step.
        for (int i = 0; i < 6; ++i) d->manette_tab()->sensitivity_box()->stepUp();
        QTest::qWait(ui::ManetteTab::LIVE_APPLY_MS + 150);
        after_burst = w.pad_controller()->workers_started();
        d->reject();
    });
    w.open_options();
    EXPECT_EQ(after_open, started + 1) << "the keys as shown are applied once after opening";
    EXPECT_EQ(after_burst, started + 2);
    Json s = f.prefs();
    for (const auto& key : pad_keys) EXPECT_TRUE(s.contains(key)) << key << " survives Cancel";
    EXPECT_EQ(s["pad_sensitivity"], 15.0);
    EXPECT_EQ(s["theme"], "Rouge");
    ASSERT_TRUE(w.pad_controller()->worker());
    EXPECT_EQ(w.pad_controller()->worker()->settings().sensitivity, 15.0);

    // OK writes the tab's keys with the rest and hands them to the window.
    on_next_modal([&](QWidget* m) {
        auto* d = qobject_cast<OptionsDialog*>(m);
        ASSERT_NE(d, nullptr);
        d->manette_tab()->live_box()->setChecked(false);
        d->manette_tab()->poll_box()->setValue(500);
        d->accept();
    });
    w.open_options();
    s = f.prefs();
    EXPECT_EQ(s["pad_poll_hz"], 500);
    EXPECT_EQ(w.pad_controller()->worker()->settings().poll_hz, 500);
    w.toggle_pad_mouse();
}

// Every tab, themed as the window shows it, alone and over screens of 1280×800 and 1920×1080.
TEST(OptionsDialog, ScreenshotsOfEveryTab) {
    OptionsFixture f;
    f.write_prefs(kFullPrefs);
    QWidget window;
    ui::apply_theme(&window, QStringLiteral("Thelis"), 16, f.p.root_dir,
                    QStringLiteral("\nQWidget{background-color:#0b1020;}"));
    auto d = std::make_unique<OptionsDialog>(f.context(), &window);
    d->show();
    // A long icon path is shortened in its middle, never clipped.
    f.prompts.texts.push_back(QStringLiteral("/home/joueur/Images/Icônes personnalisées/très long dossier/OrvanThelis_Folder_Neon.png"));
    d->choose_tray_icon();
    for (int i = 0; i < d->tabs()->count(); ++i) {
        d->tabs()->setCurrentIndex(i);
        QApplication::processEvents();
        const QImage shot = d->grab().toImage();
        const QString name = QStringLiteral("options_tab%1").arg(i + 1);
        EXPECT_TRUE(orvan::testing::save_test_picture(shot, QStringLiteral("options"), name + QStringLiteral(".png")));
        for (const QSize screen : {QSize(1280, 800), QSize(1920, 1080)}) {
            QImage canvas(screen, QImage::Format_ARGB32);
            canvas.fill(QColor(0x0b, 0x10, 0x20));
            QPainter painter(&canvas);
            painter.drawImage((screen.width() - shot.width()) / 2, (screen.height() - shot.height()) / 2, shot);
            painter.end();
            EXPECT_TRUE(orvan::testing::save_test_picture(
                canvas, QStringLiteral("options"),
                name + QStringLiteral("_%1x%2.png").arg(screen.width()).arg(screen.height())));
        }
    }
    on_next_modal([](QWidget* w) {
        QApplication::processEvents();
        orvan::testing::save_test_picture(w->grab().toImage(), QStringLiteral("options"), QStringLiteral("reset_dialog.png"));
        static_cast<QDialog*>(w)->reject();
    });
    d->open_reset_dialog();
}
