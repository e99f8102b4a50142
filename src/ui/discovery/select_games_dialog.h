#pragma once
// The modal choice of the games a scan offers: one row per candidate (never re-ordered) with
// its icon, a check box and an editable profile, a name filter and tick/untick-all buttons.
// It gives the ticked records and never touches the library. UI thread only.

#include <QDialog>
#include <filesystem>

#include "core/library/game_record.h"

class QLineEdit;
class QPushButton;
class QTableWidget;
class QDialogButtonBox;

namespace orvan::ui {

class SelectGamesDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kIconSize = 128;
    static constexpr int kRowHeight = 140;

    // `cache_dir` is where the thumbnails of the candidates' pictures are cached.
    SelectGamesDialog(library::Games candidates, std::filesystem::path cache_dir,
                      QWidget* parent = nullptr);

    // Copies of the ticked candidates, in row order, with `profile` taken from the profile
    // cell ("All" when it is empty).
    library::Games selected() const;
    // Ticks or unticks every row, hidden ones included.
    void _set_all(bool state);
    // Hides the rows whose name does not contain the filter text (trimmed, lower-cased).
    void _apply_filter();

    QTableWidget* table() const { return m_table; }
    QLineEdit* filter_edit() const { return m_filter; }
    QPushButton* check_all_button() const { return m_check_all; }
    QPushButton* uncheck_all_button() const { return m_uncheck_all; }
    QDialogButtonBox* button_box() const { return m_buttons; }
    const library::Games& candidates() const { return m_candidates; }

    // The icon of a row: the command's executable's own icon when it is an existing ".exe"
    // file, else the thumbnail of the record's picture, else the platform badge.
    static QIcon icon_for(const library::GameRecord& g, const std::filesystem::path& cache_dir);

private:
    void fill_rows();
    void _on_cell_clicked(int row, int column);

    library::Games m_candidates;
    std::filesystem::path m_cache_dir;
    QTableWidget* m_table = nullptr;
    QLineEdit* m_filter = nullptr;
    QPushButton* m_check_all = nullptr;
    QPushButton* m_uncheck_all = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
};

}  // namespace orvan::ui
