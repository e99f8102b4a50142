/*
 * Shows the candidates of a scan as a table and gives back copies of the ticked ones. The
 * constructor keeps the usable records, builds the widgets, fills the rows and then connects the
 * signals. Row n shows m_candidates[n]: the filter hides rows but nothing sorts, inserts or
 * removes them, and selected() relies on this to get from a row back to its record. Ticks and
 * edited profiles live in the table cells alone until selected() reads them.
 */
#include "ui/discovery/select_games_dialog.h"

#include <QDialogButtonBox>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/logging/log.h"
#include "services/icons/badges.h"
#include "services/icons/exe_icon.h"
#include "services/icons/thumbs.h"

namespace orvan::ui {

namespace {

// Must match the order of the header labels and the column count of 4 given to the table.
enum Column { kName = 0, kPlatform = 1, kCommand = 2, kProfile = 3 };

// Sizes asked for the picture and the badge; both are below kIconSize, so they fit the table's
// icon area.
constexpr int kThumbSize = 68;
constexpr int kBadgeSize = 64;

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// A new item is editable by default, so only the read-only columns need that flag cleared; the
// other flags stay as they are.
QTableWidgetItem* make_item(const QString& text, bool editable) {
    auto* item = new QTableWidgetItem(text);
    QFont font = item->font();
    font.setBold(true);
    font.setPointSize(12);
    item->setFont(font);
    item->setForeground(QColor(0x00, 0xF5, 0xA0));
    if (!editable) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

}  // namespace

SelectGamesDialog::SelectGamesDialog(library::Games candidates, std::filesystem::path cache_dir,
                                     QWidget* parent)
    : QDialog(parent), m_cache_dir(std::move(cache_dir)) {
    // Null entries and records whose data is not an object are dropped first, so that the row code
    // can dereference each candidate without a test. Of 5 candidates with one null among them, 4
    // rows remain.
    for (auto& g : candidates)
        if (g && g->data().is_object()) m_candidates.push_back(std::move(g));

    setWindowTitle(QStringLiteral("Sélection des jeux à ajouter"));
    resize(1000, 600);

    auto* root = new QVBoxLayout(this);
    auto* top = new QHBoxLayout();
    m_check_all = new QPushButton(QStringLiteral("Tout cocher"), this);
    m_uncheck_all = new QPushButton(QStringLiteral("Tout décocher"), this);
    m_filter = new QLineEdit(this);
    m_filter->setPlaceholderText(QStringLiteral("Filtrer par nom…"));
    top->addWidget(m_check_all);
    top->addWidget(m_uncheck_all);
    top->addSpacing(12);
    top->addWidget(new QLabel(QStringLiteral("Filtre:"), this));
    top->addWidget(m_filter, 1);
    top->addSpacing(12);
    top->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    root->addLayout(top);

    m_table = new QTableWidget(static_cast<int>(m_candidates.size()), 4, this);
    m_table->setHorizontalHeaderLabels({QStringLiteral("Nom"), QStringLiteral("Plateforme"),
                                        QStringLiteral("Commande / Chemin"),
                                        QStringLiteral("Profil")});
    m_table->setIconSize(QSize(kIconSize, kIconSize));
    // A row of 140 pixels leaves 12 to spare around a 128-pixel icon.
    m_table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_table->verticalHeader()->setMinimumSectionSize(kRowHeight);
    m_table->verticalHeader()->hide();
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    // Sorting would move the cells while m_candidates stays put, and selected() would then copy
    // the wrong records.
    m_table->setSortingEnabled(false);
    auto* header = m_table->horizontalHeader();
    header->setSectionResizeMode(kName, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(kPlatform, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(kCommand, QHeaderView::Stretch);
    header->setSectionResizeMode(kProfile, QHeaderView::ResizeToContents);
    root->addWidget(m_table);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    root->addWidget(m_buttons);

    // Needs the table, m_candidates and m_cache_dir, all set by now.
    fill_rows();

    connect(m_check_all, &QPushButton::clicked, this, [this] { _set_all(true); });
    connect(m_uncheck_all, &QPushButton::clicked, this, [this] { _set_all(false); });
    connect(m_filter, &QLineEdit::textChanged, this, [this] { _apply_filter(); });
    connect(m_table, &QTableWidget::cellClicked, this, &SelectGamesDialog::_on_cell_clicked);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    _apply_filter();
}

// Tries its sources in turn, a null icon falling through to the next one. A standard exception is
// logged and gives an empty icon, so a record that can't be drawn costs its picture and not the
// whole dialog.
QIcon SelectGamesDialog::icon_for(const library::GameRecord& g,
                                  const std::filesystem::path& cache_dir) {
    try {
        const QString exe = services::_extract_exe_from_command(qs(g.command()));
        // The extension test ignores case, so GAME.EXE passes. A command whose file does not exist
        // goes on to the picture.
        if (!exe.isEmpty() && exe.toLower().endsWith(QStringLiteral(".exe")) &&
            QFileInfo(exe).isFile()) {
            QFileIconProvider provider;
            QIcon icon = services::_exe_file_icon(exe, kIconSize, &provider);
            if (!icon.isNull()) return icon;
        }
        if (const auto picture = g.icon(); picture && !picture->empty()) {
            QIcon icon = services::rounded_thumb(cache_dir, qs(*picture), kThumbSize);
            if (!icon.isNull()) return icon;
        }
        return services::_platform_badge_icon(qs(g.platform()), kBadgeSize);
    } catch (const std::exception& e) {
        log::get("discovery.scan").warning("Icône indisponible pour {}: {}", g.name(), e.what());
        return {};
    }
}

void SelectGamesDialog::fill_rows() {
    for (int row = 0; row < static_cast<int>(m_candidates.size()); ++row) {
        const auto& g = *m_candidates[static_cast<size_t>(row)];
        auto* name = make_item(qs(g.name()), true);
        // Setting a state is what makes the view draw a check box in this cell. No row starts
        // ticked, so each game added is a deliberate choice.
        name->setCheckState(Qt::Unchecked);
        name->setIcon(icon_for(g, m_cache_dir));
        m_table->setItem(row, kName, name);
        m_table->setItem(row, kPlatform, make_item(qs(g.platform()), false));
        m_table->setItem(row, kCommand, make_item(qs(g.command()), false));
        // An empty profile is shown as "All", the same value that selected() falls back to when
        // the cell has been cleared.
        const std::string profile = g.profile();
        m_table->setItem(row, kProfile,
                         make_item(profile.empty() ? QStringLiteral("All") : qs(profile), true));
    }
}

// Makes the rest of the row a target for the check box: a click on the platform, command or
// profile cell flips the tick held by the name cell.
void SelectGamesDialog::_on_cell_clicked(int row, int column) {
    if (column == kName) return;  // the check box keeps its own behaviour
    auto* item = m_table->item(row, kName);
    if (!item) return;
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void SelectGamesDialog::_set_all(bool state) {
    for (int row = 0; row < m_table->rowCount(); ++row)
        if (auto* item = m_table->item(row, kName))
            item->setCheckState(state ? Qt::Checked : Qt::Unchecked);
}

// Both sides are lower-cased, so typing " Doom " searches for "doom" and keeps "DOOM II" visible.
// A filter of nothing but spaces counts as empty and shows every row.
void SelectGamesDialog::_apply_filter() {
    const QString needle = m_filter->text().trimmed().toLower();
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const auto* item = m_table->item(row, kName);
        const QString name = item ? item->text().toLower() : QString();
        // Hiding changes only the view: a ticked row that gets hidden stays ticked and is still
        // returned by selected().
        m_table->setRowHidden(row, !needle.isEmpty() && !name.contains(needle));
    }
}

library::Games SelectGamesDialog::selected() const {
    library::Games out;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const auto* item = m_table->item(row, kName);
        if (!item || item->checkState() != Qt::Checked) continue;
        // The profile is set on a new record, so the candidate held by the dialog is not the one
        // modified. The index is in range because the table was created with one row per
        // candidate.
        auto copy = std::make_shared<library::GameRecord>(*m_candidates[static_cast<size_t>(row)]);
        // A missing cell counts as an empty profile and so becomes "All".
        const auto* cell = m_table->item(row, kProfile);
        const QString profile = cell ? cell->text() : QString();
        copy->set("profile", profile.isEmpty() ? std::string("All") : profile.toStdString());
        out.push_back(std::move(copy));
    }
    return out;
}

}  // namespace orvan::ui
