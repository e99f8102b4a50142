// The "Manette" tab on its own: its widgets, loading and writing the pad keys, the single live
// application after a burst of changes, and the test worker.
#include <QFormLayout>
#include <QLabel>
#include <gtest/gtest.h>

#include "qt_support/artifacts.h"
#include "qt_support/scripted_prompts.h"
#include "qt_support/wait.h"
#include "support/recording_os.h"
#include "ui/gamepad/manette_tab.h"
#include "ui/gamepad/pad_controller.h"

using namespace orvan;
using namespace orvan::testing;

TEST(ManetteTab, ShowsTheTwelveSettingsInOrderWithTheirRanges) {
    ScriptedPrompts prompts;
    ui::ManetteTab tab(prompts);
    auto* form = qobject_cast<QFormLayout*>(tab.layout());
    ASSERT_TRUE(form);
    QStringList rows;
    for (int r = 0; r < form->rowCount(); ++r) {
        QLayoutItem* field = form->itemAt(r, QFormLayout::FieldRole);
        QLayoutItem* span = form->itemAt(r, QFormLayout::SpanningRole);
        QLayoutItem* label = form->itemAt(r, QFormLayout::LabelRole);
        if (label && label->widget()) rows << qobject_cast<QLabel*>(label->widget())->text();
        else if (span && span->widget()) rows << qobject_cast<QCheckBox*>(span->widget())->text();
        else if (field && field->widget()) rows << qobject_cast<QCheckBox*>(field->widget())->text();
        else rows << QStringLiteral("(boutons)");
    }
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Activer automatiquement au lancement "),
                                 QStringLiteral("Index manette (0–3)"), QStringLiteral("Sensibilité"),
                                 QStringLiteral("Accélération (puissance)"), QStringLiteral("Deadzone"),
                                 QStringLiteral("Stick droit = mode précision"), QStringLiteral("Facteur précision"),
                                 QStringLiteral("Inverser l'axe Y"), QStringLiteral("Vitesse scroll (LT/RT)"),
                                 QStringLiteral("Fréquence polling (Hz)"),
                                 QStringLiteral("Mettre en pause si l'appli n'est pas active"),
                                 QStringLiteral("Appliquer en direct (sans redémarrer)"), QStringLiteral("(boutons)")}));
    EXPECT_EQ(tab.test_button()->text(), QStringLiteral("Tester maintenant"));
    EXPECT_EQ(tab.stop_button()->text(), QStringLiteral("Arrêter le test"));
    EXPECT_EQ(tab.sensitivity_box()->singleStep(), 0.5);
    EXPECT_EQ(tab.scroll_box()->decimals(), 3);
    EXPECT_EQ(tab.poll_box()->singleStep(), 10);

    // The defaults, as written back.
    const json::Json d = tab.apply_to_prefs();
    EXPECT_EQ(d.dump(), R"({"pad_mouse_autostart":true,"pad_controller_index":0,"pad_sensitivity":12.0,)"
                        R"("pad_accel_power":1.6,"pad_deadzone":8200,"pad_use_right_prec":true,)"
                        R"("pad_precision_scale":0.4,"pad_invert_y":false,"pad_scroll_per_trigger":0.1,)"
                        R"("pad_poll_hz":180,"pad_pause_inactive":true})");

    for (QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        QWidget frame;
        frame.resize(720, 540);  // the options dialog's size
        tab.setParent(&frame);
        tab.resize(frame.size());
        frame.show();
        QTest::qWait(20);
        EXPECT_TRUE(save_test_picture(frame.grab().toImage(), QStringLiteral("gamepad"),
                                      QStringLiteral("manette_tab_%1x%2.png").arg(size.width()).arg(size.height())));
        tab.setParent(nullptr);
    }
}

TEST(ManetteTab, LoadsClampsAndWritesThePadKeys) {
    ScriptedPrompts prompts;
    ui::ManetteTab tab(prompts);
    const auto p = json::parse(R"({"pad_mouse_autostart": false, "pad_sensitivity": 99, "pad_deadzone": -5,
        "pad_poll_hz": "vite", "pad_controller_index": 2, "pad_precision_scale": 0.01, "pad_invert_y": true,
        "pad_scroll_per_trigger": 0.25, "other": 1})").value.value();
    tab.load_from_prefs(&p);
    EXPECT_FALSE(tab.autostart_box()->isChecked());
    EXPECT_EQ(tab.sensitivity_box()->value(), 60.0) << "nearest bound";
    EXPECT_EQ(tab.deadzone_box()->value(), 0);
    EXPECT_EQ(tab.poll_box()->value(), 180) << "an unusable value shows the default";
    EXPECT_EQ(tab.index_box()->value(), 2);
    EXPECT_EQ(tab.precision_scale_box()->value(), 0.05);
    EXPECT_TRUE(tab.invert_box()->isChecked());

    json::Json out = tab.apply_to_prefs(json::parse(R"({"other": 1})").value.value());
    EXPECT_EQ(out["other"], 1) << "other keys kept";
    EXPECT_EQ(out["pad_sensitivity"], 60.0);
    EXPECT_EQ(out["pad_scroll_per_trigger"], 0.25);
    EXPECT_EQ(out.size(), 12u);
    const gamepad::Settings s = ui::ManetteTab::build_settings_from_prefs(out);
    EXPECT_EQ(s.controller_index, 2);
    EXPECT_TRUE(s.invert_y);
    EXPECT_FALSE(s.debug);

    tab.load_from_prefs(nullptr);
    EXPECT_TRUE(tab.autostart_box()->isChecked()) << "checked when the key is absent";
    EXPECT_EQ(tab.sensitivity_box()->value(), 12.0);
}

TEST(ManetteTab, ABurstOfChangesIsAppliedOnce250msAfterTheLast) {
    ScriptedPrompts prompts;
    ui::ManetteTab tab(prompts);
    std::vector<json::Json> applied;
    tab.set_live_apply_callback([&](const json::Json& j) { applied.push_back(j); });
    // Opening: the defaults loaded by the construction armed the timer; one application.
    ORVAN_WAIT_FOR(applied.size() == 1, 1000);
    EXPECT_EQ(applied[0].size(), 11u);

    for (int i = 0; i < 6; ++i) {  // 12 -> 15 in steps of 0.5, closer together than 250 ms
        tab.sensitivity_box()->stepUp();
        QTest::qWait(60);
    }
    QTest::qWait(100);
    EXPECT_EQ(applied.size(), 1u) << "nothing yet: the last change is too recent";
    ORVAN_WAIT_FOR(applied.size() == 2, 1000);
    EXPECT_EQ(applied[1]["pad_sensitivity"], 15.0);
    QTest::qWait(350);
    EXPECT_EQ(applied.size(), 2u) << "one application for the whole burst";

    tab.live_box()->setChecked(false);
    tab.invert_box()->setChecked(true);
    QTest::qWait(350);
    EXPECT_EQ(applied.size(), 2u) << "unchecking applies nothing, nor do later changes";
    tab.live_box()->setChecked(true);
    ORVAN_WAIT_FOR(applied.size() == 3, 1000);
    EXPECT_EQ(applied[2]["pad_invert_y"], true);
}

TEST(ManetteTab, TheTestWorkerRunsOnceAtATimeAndSurvivesTheTab) {
    ScopedRecordingOs os;
    ScriptedPrompts prompts;
    {
        ui::ManetteTab tab(prompts);
        tab.test_button()->click();
        ASSERT_TRUE(tab.test_worker());
        gamepad::GamepadMouse* first = tab.test_worker();
        EXPECT_TRUE(first->is_alive());
        tab.test_button()->click();
        EXPECT_EQ(tab.test_worker(), first) << "the second press does nothing while the first lives";
        tab.stop_button()->click();
        EXPECT_FALSE(tab.test_worker());
        tab.test_button()->click();
        ASSERT_TRUE(tab.test_worker());
        EXPECT_NE(tab.test_worker(), first);
    }
    // The tab is gone; its worker still runs until the program's close stops it.
    EXPECT_EQ(ui::live_test_workers(), 1);
    ui::stop_test_workers();
    EXPECT_EQ(ui::live_test_workers(), 0);

    os.os().set_gamepad_unavailable("le serveur X n'a pas l'extension XTest : l'injection est impossible");
    ui::ManetteTab tab(prompts);
    tab.test_button()->click();
    EXPECT_FALSE(tab.test_worker());
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].title, "Test manette");
    EXPECT_EQ(prompts.shown[0].text, "Le module manette n'est pas disponible.\n"
                                     "le serveur X n'a pas l'extension XTest : l'injection est impossible");
}
