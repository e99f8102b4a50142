#include "ui/view/library_view.h"

namespace orvan::ui {

LibraryView::LibraryView(const library::Library& library, QObject* parent)
    : QObject(parent), m_library(library), m_sort(QString::fromUtf8(view::kDefaultSortEntry.data(), static_cast<qsizetype>(view::kDefaultSortEntry.size()))) {}

void LibraryView::set_current_folder(std::optional<std::string> folder) {
    if (folder && folder->empty()) folder.reset();
    m_cur_folder = std::move(folder);
    emit folderChanged(!m_cur_folder.has_value());
}

void LibraryView::set_sort_desc(bool desc) {
    m_sort_desc = desc;
    emit sortDirChanged(desc);
}

view::FilterInputs LibraryView::filter_inputs() const {
    view::FilterInputs in;
    in.search = m_search.toStdString();
    in.profile = m_profile.isEmpty() ? std::string(view::kAllProfile) : m_profile.toStdString();
    in.chip = m_chip_filter.toStdString();
    in.sort_text = m_sort.toStdString();
    in.sort_desc = m_sort_desc;
    in.folder = m_cur_folder;
    return in;
}

void LibraryView::apply_filters(bool animate) {
    view::FilterResult r = view::filter_pass(m_library.games(), filter_inputs());
    m_filtered = std::move(r.filtered);
    emit chipCountsChanged(r.counts);
    emit passDone(animate);
}

void LibraryView::refresh_profiles() {
    QStringList names;
    for (const auto& n : view::profile_names(m_library.games())) names.push_back(QString::fromStdString(n));
    int index = names.indexOf(m_profile.isEmpty() ? QStringLiteral("All") : m_profile);
    if (index < 0) index = names.indexOf(QStringLiteral("All"));
    index = std::max(0, index);
    m_profile = names.isEmpty() ? QStringLiteral("All") : names[index];
    emit profilesRefilled(names, index);
}

}  // namespace orvan::ui
