#pragma once
// "Entrées cassées": the games whose executable has disappeared, one row each (name, platform,
// command) with a check box. "Supprimer la sélection" removes the ticked entries after a yes/no
// question, "Localiser…" picks the new executable of the current row (command and workdir
// follow; the row goes once the file exists), "Fermer" closes. Each change commits once through
// the library. Made for one use. UI thread only.

#include <QDialog>
#include <functional>

#include "ui/view/view_context.h"

class QTableWidget;
class QPushButton;

namespace orvan::ui {

class BrokenEntriesDialog : public QDialog {
    Q_OBJECT
public:
    BrokenEntriesDialog(ViewContext ctx, const library::Games& broken, QWidget* parent = nullptr);

    QTableWidget* table() const { return m_table; }
    QPushButton* remove_button() const { return m_remove; }
    QPushButton* locate_button() const { return m_locate; }
    // The ids still listed, in order.
    std::vector<std::string> listed_ids() const;

    void remove_ticked();
    void locate_current();

private:
    void add_row(const library::GameRecord& g);

    ViewContext m_ctx;
    QTableWidget* m_table = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_locate = nullptr;
};

// `verify_broken_entries`: "Aucune entrée cassée détectée." when nothing is broken, else the
// dialog (`run` runs it; tests replace it).
void verify_broken_entries(const ViewContext& ctx, const std::function<void(BrokenEntriesDialog&)>& run = {});

}  // namespace orvan::ui
