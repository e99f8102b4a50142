#pragma once
// The main window's top bar: logo, search, profile, hidden scan-mode, sort and direction, HDR,
// hidden theme, "← Dossier parent", the "➕ Ajouter jeux" menu, "SteamGrid" and "⚙️ Options";
// what does not fit the bar's width waits in its "⋯" menu.
// It owns its controls and says what the user wants through signals; the window connects them.
// UI thread only.

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QMenu>
#include <QPushButton>
#include <QWidget>
#include <filesystem>

#include "ui/shell/overflow_row.h"

namespace orvan::ui {

class TopBar : public QWidget {
    Q_OBJECT
public:
    // `root_dir`: where the logo picture is looked for.
    explicit TopBar(const std::filesystem::path& root_dir, QWidget* parent = nullptr);

    // The search field is never narrower than this.
    static constexpr int kSearchMinWidth = 240;

    // Fills the profile selector without announcing it (the view chose `current`).
    void set_profiles(const QStringList& names, int current);
    void set_sort_desc(bool desc);
    // "← Dossier parent" shows exactly when a folder is being shown.
    void set_parent_visible(bool visible);

    // The hidden and visible selectors whose current text the layout saves and restores.
    enum class Selector { Profile, ScanMode, Sort, Theme };
    QString selector_text(Selector which) const;
    // Selects the entry whose text equals `text` (exact, case-sensitive), when it is not empty
    // and exists; otherwise the selector keeps its entry.
    void select_text(Selector which, const QString& text);
    QString search_text() const { return m_search->text(); }
    void set_search_text(const QString& text) { m_search->setText(text); }
    // Shows or hides the two vertical lines between the groups.
    void set_separators_visible(bool visible);

    QLabel* logo() const { return m_logo; }
    QLineEdit* search() const { return m_search; }
    QComboBox* profile_box() const { return m_profile_box; }
    QComboBox* scan_mode_box() const { return m_scan_mode_box; }
    QComboBox* sort_box() const { return m_sort_box; }
    QComboBox* theme_box() const { return m_theme_box; }
    QPushButton* sort_dir_button() const { return m_btn_sort_dir; }
    QPushButton* parent_button() const { return m_btn_parent; }
    QPushButton* add_button() const { return m_btn_add; }
    QPushButton* web_icon_button() const { return m_btn_web_icon; }
    QPushButton* options_button() const { return m_btn_options; }
    QMenu* add_menu() const { return m_add_menu; }
    QHBoxLayout* bar_layout() const { return m_layout; }
    const QList<QFrame*>& separators() const { return m_separators; }
    // The "⋯" menu that holds what does not fit.
    OverflowRow* overflow() const { return m_overflow; }

signals:
    void searchChanged(const QString& text);
    void profileChanged(int index, const QString& text);
    void sortChanged(int index, const QString& text);
    void scanModeChanged(int index, const QString& text);
    void sortDirToggled();
    void hdrToggled();
    void hdrSettingsRequested();
    void themeChanged(const QString& name);
    void parentFolderRequested();
    void scanAllRequested();
    void scanDirsRequested();
    void addGameRequested();
    void verifyPathsRequested();
    void webIconRequested();
    void optionsRequested();

private:
    QComboBox* selector(Selector which) const;

    QHBoxLayout* m_layout = nullptr;
    QLabel* m_logo = nullptr;
    QLineEdit* m_search = nullptr;
    QComboBox* m_profile_box = nullptr;
    QComboBox* m_scan_mode_box = nullptr;
    QComboBox* m_sort_box = nullptr;
    QComboBox* m_theme_box = nullptr;
    QPushButton* m_btn_sort_dir = nullptr;
    QPushButton* m_btn_hdr = nullptr;
    QPushButton* m_btn_parent = nullptr;
    QPushButton* m_btn_add = nullptr;
    QPushButton* m_btn_web_icon = nullptr;
    QPushButton* m_btn_options = nullptr;
    QMenu* m_add_menu = nullptr;
    QList<QFrame*> m_separators;
    OverflowRow* m_overflow = nullptr;
};

}  // namespace orvan::ui
