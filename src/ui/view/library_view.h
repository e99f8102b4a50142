#pragma once
// The view of the library: the folder being shown, the active chip, the sort direction, the
// selectors' texts and the ordered entries they give (`filtered`). It runs the filter pass and
// refills the profile list and the chip counts; the window shows what it announces (grid,
// chips, profile selector, parent-folder button). UI thread only.

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>

#include "core/library/library.h"
#include "core/view/filter.h"

namespace orvan::ui {

class LibraryView : public QObject {
    Q_OBJECT
public:
    explicit LibraryView(const library::Library& library, QObject* parent = nullptr);

    // ---- state -------------------------------------------------------------------------------
    // `_cur_folder`: the folder being shown, none at the root. Setting it announces
    // `folderChanged`; the caller runs the pass.
    const std::optional<std::string>& current_folder() const { return m_cur_folder; }
    void set_current_folder(std::optional<std::string> folder);
    const QString& chip_filter() const { return m_chip_filter; }
    void set_chip_filter(const QString& key) { m_chip_filter = key; }
    bool sort_desc() const { return m_sort_desc; }
    void set_sort_desc(bool desc);
    void set_search_text(const QString& text) { m_search = text; }
    void set_profile_text(const QString& text) { m_profile = text; }
    void set_sort_text(const QString& text) { m_sort = text; }
    const QString& search_text() const { return m_search; }
    const QString& profile_text() const { return m_profile; }
    const QString& sort_text() const { return m_sort; }
    const library::Games& filtered() const { return m_filtered; }
    view::FilterInputs filter_inputs() const;

    // ---- passes ------------------------------------------------------------------------------
    // `apply_filters`: recomputes `filtered` and the chip counts, then announces both.
    void apply_filters(bool animate);
    // `refresh_profiles`: the library's profile names; the profile chosen stays when it still
    // exists, else "All" (a refill never narrows the view to a profile the user did not pick).
    void refresh_profiles();

signals:
    void passDone(bool animate);
    void chipCountsChanged(const view::ChipCounts& counts);
    void profilesRefilled(const QStringList& names, int current);
    void folderChanged(bool at_root);
    void sortDirChanged(bool desc);

private:
    const library::Library& m_library;
    library::Games m_filtered;
    std::optional<std::string> m_cur_folder;
    QString m_chip_filter;
    bool m_sort_desc = false;
    QString m_search;
    QString m_profile = QStringLiteral("All");
    QString m_sort;
};

}  // namespace orvan::ui
