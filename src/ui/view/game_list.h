#pragma once
// The icon grid of the library view: a list view of uniform cells in wrapping rows over its own
// GridModel, that reports right clicks, drops of local files and the ids of the entries visible in
// its viewport, and reaches entries by id. UI thread only.

#include <QItemSelectionModel>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>
#include <functional>

#include "ui/view/grid_model.h"

namespace orvan::ui {

// Draws the grid's items as the style does, but gives every item the same size: the size of a
// cell's two-line label, measured once per icon size and font. The view is told its items are
// uniform, so adding items never measures the text of the items already in the grid.
class GridItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Painted this much inside each side of its cell.
    static constexpr int kCellGap = 4;
    // Forgets the measured size (the icon size or the cell changed).
    void reset_size() { m_size = QSize(); }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    mutable QSize m_size;  // the measured item, for this icon size and cell
    mutable QSize m_for_icon, m_for_cell;
    mutable bool m_measuring = false;
};

class GameList : public QListView {
    Q_OBJECT
public:
    explicit GameList(QWidget* parent = nullptr);

    GridModel* grid_model() const { return m_model; }
    // Every entry of `games` in the grid at once, labels shown or not.
    void set_entries(const library::Games& games, bool labels_shown = true);
    int count() const { return m_model->count(); }

    // Entries by id (the rows of the model): the index of a row, the entry under a point, the
    // current and the selected ones (in grid order).
    QModelIndex row_index(int row) const { return m_model->index(row, 0); }
    QString id_at_row(int row) const { return m_model->id_at(row); }
    int row_of(const QString& id) const;
    QString id_at(const QPoint& pos) const;
    QString current_id() const;
    QStringList selected_ids() const;
    bool is_selected(const QString& id) const;
    // The entry becomes the current one (and, as a click would, the selection; `command` says
    // otherwise). False when it is not in the grid.
    bool select_id(const QString& id);
    bool set_current_id(const QString& id, QItemSelectionModel::SelectionFlags command);
    void set_selected(const QString& id, bool selected);
    // The icon an entry shows, until the next refill (an animation frame, a downloaded icon).
    bool set_icon(const QString& id, const QIcon& icon);
    // Labels written or left empty, for every entry.
    void set_labels_visible(bool visible) { m_model->set_labels_shown(visible); }

    // Icon size and grid cell (1.45 × and 1.6 × the icon, truncated).
    void set_icon_px(int px);

    // Ids of the items whose rectangle meets the viewport, in item order (only the visible
    // rows are looked at, whatever the count).
    QStringList visible_ids() const;
    // Computes and emits the visible ids now.
    void _emit_visible();

    // A layout after rows appended below the viewport, and nothing else, only moves the scroll
    // bar: the visible items are not repainted.
    void doItemsLayout() override;
    void reset() override;

    // Local paths of dropped files are handed here (the window's `add_dropped_paths`).
    std::function<void(const QStringList&)> on_dropped_paths;
    // Covered to the window's size on every resize (the brightness overlay).
    QPointer<QWidget> bg_light;

signals:
    // `id`: the entry under the pointer, empty on empty space.
    void requestContextMenu(const QPoint& pos, const QString& id);
    void visibleGidsChanged(const QStringList& ids);
    // The selection, the current row, a row's data changed (what the layout's autosave follows).
    void itemSelectionChanged();
    void currentRowChanged(int row);
    void itemChanged(int row);

protected:
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void mousePressEvent(QMouseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    // The first row not above the viewport, found by halving (rows run top to bottom in order).
    int first_visible_row() const;

    GridModel* m_model = nullptr;
    QTimer m_visible_emit_timer;
    GridItemDelegate* m_delegate = nullptr;
    // Nothing but rows appended below the viewport changed since the last layout (the next one
    // need not repaint), and such rows were appended.
    bool m_quiet_layout = false;
    bool m_appended_below = false;
    int m_appended_end = -1;  // the last row appended below
};

// The paths of the local files among dropped URLs (others are ignored).
QStringList local_paths_of(const QList<QUrl>& urls);

}  // namespace orvan::ui
