#pragma once
// The "Icônes & Médias" tab of the options: picture quality of chosen icons and the limit of
// the visual de-duplication of web icons. UI thread only.

#include <QWidget>
#include <functional>

#include "core/utils/json.h"
#include "ui/maintenance/maintenance_actions.h"

class QCheckBox;
class QPushButton;
class QSpinBox;

namespace orvan::ui {

class IconesTab : public QWidget {
    Q_OBJECT
public:
    explicit IconesTab(QWidget* parent = nullptr);

    // Fills the widgets from `media` and `icons`; values out of range show as the nearest
    // bound. Throws (and fills nothing more) at an entry that is not a mapping.
    void load_from_prefs(const json::Json& prefs);
    // Writes `media` → min_upscale_height, sharpen and `icons` → hamming_max, creating the
    // mappings when missing. Throws at an entry that is not a mapping (that entry is unchanged).
    void apply_to_prefs(json::Json& prefs) const;
    // Hands the values to the media component and the cache maintenance; stores nothing.
    void apply_live();
    // "Dédoublonner les icônes Web…": apply_live, then the web-icon de-duplication with the
    // visual pass and the spin box's limit, then its box "Icônes Web".
    void deduplicate_web_icons();
    // Where the de-duplication runs; the button shows once it is set.
    void set_maintenance_host(std::function<MaintenanceHost()> host);

    QSpinBox* min_height_spin() const { return m_min_height; }
    QCheckBox* sharpen_check() const { return m_sharpen; }
    QSpinBox* hamming_spin() const { return m_hamming; }
    QPushButton* apply_button() const { return m_apply; }
    QPushButton* dedup_button() const { return m_dedup; }

private:
    QSpinBox* m_min_height = nullptr;
    QCheckBox* m_sharpen = nullptr;
    QSpinBox* m_hamming = nullptr;
    QPushButton* m_apply = nullptr;
    QPushButton* m_dedup = nullptr;
    std::function<MaintenanceHost()> m_maintenance_host;
};

}  // namespace orvan::ui
