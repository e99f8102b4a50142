#pragma once
// The "Plateformes" tab of the options: which store clients a platform scan visits, and the
// way to the Steam Web API settings. UI thread only.

#include <QWidget>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/utils/json.h"
#include "core/utils/prefs.h"
#include "ui/steam/steam_settings_dialog.h"

class QCheckBox;
class QPushButton;

namespace orvan::ui {

class Prompts;

class PlateformesTab : public QWidget {
    Q_OBJECT
public:
    // The provider keys and their boxes' texts, in the order of the `providers` mapping.
    static const std::vector<std::pair<std::string, QString>>& provider_boxes();

    // Loads the boxes from the stored preferences at once.
    PlateformesTab(prefs::PrefsStore prefs, Prompts& prompts, SteamDialogServices steam = {},
                   QWidget* parent = nullptr);

    // A box is checked when `providers` holds a true value for its key or none at all.
    void load_from_prefs(const json::Json& prefs);
    // Sets the ten keys from the boxes, creating `providers` when missing.
    void apply_to_prefs(json::Json& prefs) const;
    // Stores the ten keys at once.
    void apply_live();
    // Opens the Steam Web API settings over this tab; accepted, the boxes are loaded again
    // from the stored preferences.
    void configure_steam_web();

    QCheckBox* box(const std::string& key) const;
    QPushButton* steam_button() const { return m_steam; }
    QPushButton* apply_button() const { return m_apply; }

    // Runs the Steam settings dialog; true when it ended accepted (tests may replace it).
    std::function<bool(QWidget* parent)> run_steam_settings;

private:
    prefs::PrefsStore m_prefs;
    Prompts& m_prompts;
    std::vector<std::pair<std::string, QCheckBox*>> m_boxes;
    QPushButton* m_steam = nullptr;
    QPushButton* m_apply = nullptr;
};

}  // namespace orvan::ui
