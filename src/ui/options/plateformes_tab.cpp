/*
 * Shows one check box per store provider and moves their state to and from the `providers` mapping
 * of the preferences. The constructor makes the boxes from a static key table, lays them out and
 * loads the stored state; loading and writing then walk the same box list, so both cover the same
 * keys. The apply button runs a load, change and save cycle, while an accepted Steam settings
 * dialog ends in a reload that sets the boxes back to what is stored.
 */
#include "ui/options/plateformes_tab.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "core/discovery/providers.h"
#include "ui/prompts.h"
#include "ui/shell/orvan_application.h"

namespace orvan::ui {

using json::Json;

const std::vector<std::pair<std::string, QString>>& PlateformesTab::provider_boxes() {
    static const std::vector<std::pair<std::string, QString>> boxes{
        {"steam", QStringLiteral("Steam (Local)")},
        {"steam_web", QStringLiteral("Steam (Web API)")},
        {"epic", QStringLiteral("Epic Games")},
        {"gog", QStringLiteral("GOG Galaxy")},
        {"ubisoft", QStringLiteral("Ubisoft Connect")},
        {"battlenet", QStringLiteral("Battle.net")},
        {"battlenet_reg", QStringLiteral("Battle.net (Registre)")},
        {"xbox", QStringLiteral("Xbox (PC)")},
        {"rockstar", QStringLiteral("Rockstar Games")},
        {"origin", QStringLiteral("Origin/EA Desktop")},
    };
    return boxes;
}

PlateformesTab::PlateformesTab(prefs::PrefsStore prefs, Prompts& prompts, SteamDialogServices steam,
                               QWidget* parent)
    : QWidget(parent), m_prefs(std::move(prefs)), m_prompts(prompts) {
    // `steam` is captured by value because the callback outlives this constructor; prompts are
    // reached through `this`.
    run_steam_settings = [this, steam](QWidget* over) {
        return show_steam_settings_dialog(over, m_prompts, steam);
    };
    // The boxes must exist before the layout code below, since box() finds them in this list and
    // returns null for an unknown key.
    for (const auto& [key, text] : provider_boxes()) m_boxes.emplace_back(key, new QCheckBox(text, this));

    auto* form = new QFormLayout(this);
    form->setLabelAlignment(Qt::AlignLeft);
    auto* title = new QLabel(QStringLiteral("Plateformes scannées"), this);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    form->addRow(title);
    auto* steam_row = new QHBoxLayout();
    steam_row->addWidget(box("steam"));
    steam_row->addWidget(box("steam_web"));
    steam_row->addStretch(1);
    form->addRow(QStringLiteral("Steam :"), steam_row);
    m_steam = new QPushButton(QStringLiteral("Configurer Steam Web API"), this);
    form->addRow(QString(), m_steam);
    // The two Steam boxes already sit in their shared row; adding them again would move them out
    // of it.
    for (const auto& [key, cb] : m_boxes)
        if (key != "steam" && key != "steam_web") form->addRow(cb);
    m_apply = new QPushButton(QStringLiteral("Appliquer maintenant (sans fermer)"), this);
    form->addRow(m_apply);

    connect(m_steam, &QPushButton::clicked, this, guard([this] { configure_steam_web(); }));
    connect(m_apply, &QPushButton::clicked, this, guard([this] { apply_live(); }));
    load_from_prefs(m_prefs._load_prefs());
}

QCheckBox* PlateformesTab::box(const std::string& key) const {
    for (const auto& [k, cb] : m_boxes)
        if (k == key) return cb;
    return nullptr;
}

void PlateformesTab::load_from_prefs(const Json& prefs) {
    // A `providers` entry that is not a mapping reads as empty: every box checked, and the
    // next store replaces it with a mapping (the options stay reachable to mend it).
    const auto it = prefs.find("providers");
    const Json* providers = it != prefs.end() && it->is_object() ? &*it : nullptr;
    for (const auto& [key, cb] : m_boxes) {
        // A key absent from the mapping keeps this default: with {"gog": false} stored, "epic" is
        // not found and its box ends up checked.
        bool on = true;
        if (providers) {
            auto v = providers->find(key);
            if (v != providers->end()) on = discovery::json_truthy(*v);
        }
        cb->setChecked(on);
    }
}

void PlateformesTab::apply_to_prefs(Json& prefs) const {
    // operator[] inserts a null when the key is missing, so a missing entry and one of the wrong
    // type both become an empty object. Keys in an existing mapping that have no box are kept.
    Json& providers = prefs["providers"];
    if (!providers.is_object()) providers = Json::object();
    for (const auto& [key, cb] : m_boxes) providers[key] = cb->isChecked();
}

void PlateformesTab::apply_live() {
    // Starts from freshly loaded preferences, so settings stored elsewhere since this tab was
    // built are kept and just the provider keys change.
    Json prefs = m_prefs._load_prefs();
    apply_to_prefs(prefs);
    (void)m_prefs._save_prefs(prefs);
}

void PlateformesTab::configure_steam_web() {
    try {
        // The first test covers a replaced callback left empty, which would throw when called.
        if (run_steam_settings && run_steam_settings(this)) load_from_prefs(m_prefs._load_prefs());
    } catch (const std::exception& e) {
        m_prompts.critical(this, QStringLiteral("Erreur"),
                           QStringLiteral("Erreur lors de l'ouverture de la configuration : ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace orvan::ui
