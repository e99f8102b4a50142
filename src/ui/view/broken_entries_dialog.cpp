/*
 * Lists the library entries whose target is missing and lets the user remove them or point them to
 * a new file. The entries found by the library check fill a table once, and from then on a row is
 * tied to its entry only by the id stored in its first cell. Both actions read that id back,
 * change the library, pass the change to commit() and then bring the table in line. Removal works
 * on the ticked rows, relocation on the current one.
 */
#include "ui/view/broken_entries_dialog.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/library/checks.h"
#include "core/library/entry_ops.h"
#include "ui/prompts.h"

namespace orvan::ui {

namespace {
constexpr int kRowIdRole = Qt::UserRole;
}

BrokenEntriesDialog::BrokenEntriesDialog(ViewContext ctx, const library::Games& broken, QWidget* parent)
    : QDialog(parent), m_ctx(std::move(ctx)) {
    setWindowTitle(QStringLiteral("Entrées cassées"));
    resize(760, 420);
    auto* v = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("Ces jeux pointent vers un fichier qui n’existe plus. Cochez ceux à retirer de la "
                                            "bibliothèque, ou localisez leur nouvel exécutable."),
                             this);
    intro->setWordWrap(true);
    v->addWidget(intro);
    // The check box has a column of its own: the themed box is wider than the style allows for.
    m_table = new QTableWidget(0, 4, this);
    m_table->setHorizontalHeaderLabels(
        {QString(), QStringLiteral("Nom"), QStringLiteral("Plateforme"), QStringLiteral("Commande")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setStretchLastSection(true);
    for (const auto& g : broken) add_row(*g);
    // Must follow the filling of the rows, since the widths come from their contents. The name
    // column gets 12 extra pixels and is capped: 290 becomes 302, while 350 would give 362 and is
    // held at 320. The last column takes the remaining width.
    m_table->resizeColumnsToContents();
    m_table->setColumnWidth(0, 40);
    m_table->setColumnWidth(1, std::min(320, m_table->columnWidth(1) + 12));
    m_table->setColumnWidth(2, m_table->columnWidth(2) + 12);
    // Gives the locate button a row to work on from the start, as it uses the current row and
    // ignores the ticks.
    if (m_table->rowCount() > 0) m_table->setCurrentCell(0, 0);
    v->addWidget(m_table, 1);
    // The two action buttons have a role that does not close the dialog, so several entries can be
    // handled in one go.
    auto* buttons = new QDialogButtonBox(this);
    m_remove = buttons->addButton(QStringLiteral("Supprimer la sélection"), QDialogButtonBox::ActionRole);
    m_locate = buttons->addButton(QStringLiteral("Localiser…"), QDialogButtonBox::ActionRole);
    QPushButton* close = buttons->addButton(QStringLiteral("Fermer"), QDialogButtonBox::RejectRole);
    connect(m_remove, &QPushButton::clicked, this, &BrokenEntriesDialog::remove_ticked);
    connect(m_locate, &QPushButton::clicked, this, &BrokenEntriesDialog::locate_current);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    v->addWidget(buttons);
}

// The first cell must exist in every row: the other methods take the tick and the id from it
// without testing for null.
void BrokenEntriesDialog::add_row(const library::GameRecord& g) {
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    auto* check = new QTableWidgetItem();
    check->setFlags(check->flags() | Qt::ItemIsUserCheckable);
    check->setCheckState(Qt::Unchecked);
    check->setData(kRowIdRole, QString::fromStdString(g.id()));
    m_table->setItem(row, 0, check);
    m_table->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(g.name())));
    m_table->setItem(row, 2, new QTableWidgetItem(QString::fromStdString(g.platform())));
    m_table->setItem(row, 3, new QTableWidgetItem(QString::fromStdString(g.command())));
}

std::vector<std::string> BrokenEntriesDialog::listed_ids() const {
    std::vector<std::string> ids;
    for (int r = 0; r < m_table->rowCount(); ++r) ids.push_back(m_table->item(r, 0)->data(kRowIdRole).toString().toStdString());
    return ids;
}

void BrokenEntriesDialog::remove_ticked() {
    std::vector<std::string> ids;
    for (int r = 0; r < m_table->rowCount(); ++r)
        if (m_table->item(r, 0)->checkState() == Qt::Checked)
            ids.push_back(m_table->item(r, 0)->data(kRowIdRole).toString().toStdString());
    if (ids.empty()) {
        m_ctx.info(QStringLiteral("Cochez les entrées à supprimer."));
        return;
    }
    if (!m_ctx.prompts->question(this, app_title(), QStringLiteral("Supprimer %1 élément(s) ?").arg(ids.size())))
        return;
    // Filled inside the update and read after it, so that commit() gets the ids that were really
    // removed, not merely those ticked. If none was removed, nothing is committed.
    library::DeleteResult removed;
    m_ctx.library->update([&](library::Games& games) -> std::optional<library::Change> {
        removed = library::delete_selected(games, ids);
        return std::nullopt;
    });
    if (removed.removed() > 0) m_ctx.commit({library::Change::Kind::Removed, removed.removed_ids, true, true});
    // Goes from the bottom up because removing a row shifts those below it: with rows 1 and 2
    // ticked, removing row 1 first would move the other to index 1 and the loop would pass over
    // it.
    for (int r = m_table->rowCount() - 1; r >= 0; --r)
        if (m_table->item(r, 0)->checkState() == Qt::Checked) m_table->removeRow(r);
}

void BrokenEntriesDialog::locate_current() {
    const int row = m_table->currentRow();
    if (row < 0) {
        m_ctx.info(QStringLiteral("Sélectionne une entrée à localiser."));
        return;
    }
    const std::string id = m_table->item(row, 0)->data(kRowIdRole).toString().toStdString();
    // The entry is looked up afresh by id, as it may have left the library since the table was
    // filled; its row is then dropped.
    library::GamePtr g = m_ctx.library->_get_by_id(id);
    if (!g) {
        m_table->removeRow(row);
        return;
    }
    // The file dialog is given the folder of the old command. That path is worked out from the
    // text, so it is available although the file itself is missing.
    const auto chosen = m_ctx.prompts->open_file(this, QStringLiteral("Sélectionner l'exécutable / raccourci / URL"),
                                                 QFileInfo(QString::fromStdString(g->command())).absolutePath(),
                                                 QStringLiteral("Programmes (*.exe *.lnk *.bat *.cmd *.url);;Tous (*.*)"));
    if (!chosen || chosen->isEmpty()) return;
    const QFileInfo file(*chosen);
    g->set("command", chosen->toStdString());
    // The working directory follows the new file. A choice that is not an existing file clears it,
    // so the old folder does not stay behind.
    g->set("workdir", file.isFile() ? file.absolutePath().toStdString() : std::string());
    m_ctx.commit({library::Change::Kind::Edited, {id}, false, false});
    // The check is repeated on the changed record: a repaired entry leaves the list, and one that
    // is still broken stays with its new command shown.
    if (!library::is_broken_entry(*g))
        m_table->removeRow(row);
    else
        m_table->item(row, 3)->setText(*chosen);
}

// With no broken entry, a message is shown and no dialog is created. A given run function replaces
// the modal loop and drives the dialog itself; the dialog lives on the stack, so the reference
// must not be kept after it returns.
void verify_broken_entries(const ViewContext& ctx, const std::function<void(BrokenEntriesDialog&)>& run) {
    const library::Games broken = library::verify_broken_entries(ctx.library->games());
    if (broken.empty()) {
        ctx.info(QStringLiteral("Aucune entrée cassée détectée."));
        return;
    }
    BrokenEntriesDialog dlg(ctx, broken, ctx.window);
    if (run)
        run(dlg);
    else
        dlg.exec();
}

}  // namespace orvan::ui
