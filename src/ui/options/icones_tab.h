#pragma once
// The "Icônes & Médias" tab of the options: picture quality of chosen icons and the limit of
// the visual de-duplication of web icons. UI thread only.

#include <QWidget>

#include "core/utils/json.h"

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

    QSpinBox* min_height_spin() const { return m_min_height; }
    QCheckBox* sharpen_check() const { return m_sharpen; }
    QSpinBox* hamming_spin() const { return m_hamming; }
    QPushButton* apply_button() const { return m_apply; }

private:
    QSpinBox* m_min_height = nullptr;
    QCheckBox* m_sharpen = nullptr;
    QSpinBox* m_hamming = nullptr;
    QPushButton* m_apply = nullptr;
};

}  // namespace orvan::ui
