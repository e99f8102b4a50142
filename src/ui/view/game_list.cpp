#include "ui/view/game_list.h"

#include <QDragEnterEvent>
#include <algorithm>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>

namespace orvan::ui {

void GridItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // A cell: the icon above its label, both centred (the view lays cells out as a list).
    option->decorationPosition = QStyleOptionViewItem::Top;
    option->displayAlignment = Qt::AlignCenter;
    // Measured as a name line over a platform line, whatever the item's own label says.
    if (m_measuring) {
        option->text = QStringLiteral("M") + QChar(QChar::LineSeparator) + QStringLiteral("[M]");
        option->features |= QStyleOptionViewItem::HasDecoration;  // every item has its icon
    }
}

QSize GridItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QSize cell = option.rect.size();
    if (!m_size.isValid() || m_for_icon != option.decorationSize || m_for_cell != cell) {
        m_measuring = true;
        m_size = QStyledItemDelegate::sizeHint(option, index);
        m_measuring = false;
        m_for_icon = option.decorationSize;
        m_for_cell = cell;
    }
    if (!cell.isValid()) return m_size;
    // As wide as the cell (the list places items at the cell's left edge); it is painted a
    // little narrower, see paint().
    return QSize(std::max(1, cell.width()), std::min(m_size.height(), cell.height()));
}

void GridItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Centred in its cell, less a small gap each side, so that the borders of neighbours never touch.
    QStyleOptionViewItem o(option);
    if (o.rect.width() > 2 * kCellGap) o.rect.adjust(kCellGap, 0, -kCellGap, 0);
    QStyledItemDelegate::paint(painter, o, index);
}

GameList::GameList(QWidget* parent) : QListView(parent) {
    m_model = new GridModel(this);
    QListView::setModel(m_model);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { emit itemSelectionChanged(); });
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { emit currentRowChanged(current.row()); });
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& top) { emit itemChanged(top.row()); });
    m_delegate = new GridItemDelegate(this);
    setItemDelegate(m_delegate);
    setUniformItemSizes(true);
    // Cells of one size in rows that wrap: a list laid out left to right, which places item n
    // at once from its row number, where the icon mode keeps and lays out every item's rectangle.
    setViewMode(QListView::ListMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setSelectionRectVisible(true);
    setSpacing(0);  // the grid size alone spaces the cells
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setMouseTracking(true);
    setContextMenuPolicy(Qt::NoContextMenu);
    viewport()->setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    set_icon_px(150);
    m_visible_emit_timer.setSingleShot(true);
    m_visible_emit_timer.setInterval(80);
    connect(&m_visible_emit_timer, &QTimer::timeout, this, [this] { _emit_visible(); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _emit_visible(); });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { _emit_visible(); });
}

void GameList::set_icon_px(int px) {
    m_quiet_layout = false;
    if (m_delegate) m_delegate->reset_size();
    setIconSize(QSize(px, px));
    setGridSize(QSize(static_cast<int>(px * 1.45), static_cast<int>(px * 1.6)));
}

int GameList::first_visible_row() const {
    const QRect vr = viewport()->rect();
    int lo = 0, hi = count();
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const QRect r = visualRect(row_index(mid));
        if (r.isValid() && r.bottom() < vr.top())
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

QStringList GameList::visible_ids() const {
    QStringList ids;
    const QRect vr = viewport()->rect();
    const int n = count();
    // The walk starts at the first row not above the viewport and stops at the first below it
    // (a scroll never visits them all).
    for (int i = first_visible_row(); i < n; ++i) {
        const QRect r = visualRect(row_index(i));
        if (r.isValid() && r.top() > vr.bottom()) break;
        if (!r.isValid() || !r.intersects(vr)) continue;
        const QString id = m_model->id_at(i);
        if (!id.isEmpty()) ids.push_back(id);
    }
    return ids;
}

void GameList::set_entries(const library::Games& games, bool labels_shown) {
    m_model->reset_entries(games, games.size(), labels_shown);
}

int GameList::row_of(const QString& id) const {
    if (id.isEmpty()) return -1;
    // The visible rows first: animation frames and downloaded icons are for them, and looking
    // there needs no index of the whole view.
    const QRect vr = viewport()->rect();
    const int n = count();
    for (int i = first_visible_row(); i < n; ++i) {
        const QRect r = visualRect(row_index(i));
        if (!r.isValid() || r.top() > vr.bottom()) break;
        if (m_model->id_at(i) == id) return i;
    }
    return m_model->row_of(id);
}

QString GameList::id_at(const QPoint& pos) const {
    const QModelIndex i = indexAt(pos);
    return i.isValid() ? m_model->id_at(i.row()) : QString();
}

QString GameList::current_id() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? m_model->id_at(i.row()) : QString();
}

QStringList GameList::selected_ids() const {
    QModelIndexList rows = selectionModel()->selectedIndexes();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList ids;
    ids.reserve(rows.size());
    for (const QModelIndex& i : rows) ids.push_back(m_model->id_at(i.row()));
    return ids;
}

bool GameList::is_selected(const QString& id) const {
    const int row = row_of(id);
    return row >= 0 && selectionModel()->isSelected(row_index(row));
}

bool GameList::select_id(const QString& id) {
    // As a list widget makes an item current: the only selection with single selection, added
    // to it otherwise.
    const QItemSelectionModel::SelectionFlags command =
        selectionMode() == SingleSelection ? QItemSelectionModel::ClearAndSelect
        : selectionMode() == NoSelection   ? QItemSelectionModel::NoUpdate
                                           : QItemSelectionModel::SelectCurrent;
    return set_current_id(id, command);
}

bool GameList::set_current_id(const QString& id, QItemSelectionModel::SelectionFlags command) {
    const int row = row_of(id);
    if (row < 0) return false;
    selectionModel()->setCurrentIndex(row_index(row), command);
    return true;
}

void GameList::set_selected(const QString& id, bool selected) {
    const int row = row_of(id);
    if (row < 0) return;
    selectionModel()->select(row_index(row), selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

bool GameList::set_icon(const QString& id, const QIcon& icon) {
    const int row = row_of(id);
    return row >= 0 && m_model->setData(row_index(row), icon, Qt::DecorationRole);
}

void GameList::_emit_visible() {
    emit visibleGidsChanged(visible_ids());
}

void GameList::rowsInserted(const QModelIndex& parent, int start, int end) {
    // Appended after an item that is itself below the viewport: nothing visible moves or appears.
    // Only the first append after a layout looks at a rectangle (the layout is fresh then); the
    // next ones follow it, and asking for a rectangle would lay out the whole grid each time.
    if (!m_quiet_layout) {
        QListView::rowsInserted(parent, start, end);  // the next layout repaints anyway
        return;
    }
    const bool at_end = start > 0 && end == count() - 1;
    const bool below = at_end && (m_appended_below ? start == m_appended_end + 1 : [&] {
        const QRect last = visualRect(row_index(start - 1));
        return last.isValid() && last.top() > viewport()->rect().bottom();
    }());
    if (below) {
        m_appended_below = true;
        m_appended_end = end;
    } else {
        m_quiet_layout = false;
    }
    QListView::rowsInserted(parent, start, end);
}

void GameList::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    m_quiet_layout = false;
    QListView::rowsAboutToBeRemoved(parent, start, end);
}

void GameList::reset() {
    m_quiet_layout = false;
    QListView::reset();
}

void GameList::doItemsLayout() {
    // Quiet only when rows appended below the viewport are all that changed since the last layout.
    const bool quiet = m_quiet_layout && m_appended_below;
    // The layout ends with a repaint of the whole viewport (see-through over the window's
    // background): held back for a quiet one, whose scroll bar still takes the new range.
    if (quiet) viewport()->setAttribute(Qt::WA_UpdatesDisabled, true);
    QListView::doItemsLayout();
    if (quiet) viewport()->setAttribute(Qt::WA_UpdatesDisabled, false);
    m_quiet_layout = true;
    m_appended_below = false;
}

void GameList::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton) {
        const QPoint pos = e->position().toPoint();
        emit requestContextMenu(pos, id_at(pos));
        e->accept();
        return;
    }
    QListView::mousePressEvent(e);
}

void GameList::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData() && e->mimeData()->hasUrls()) {
        e->acceptProposedAction();
        return;
    }
    QListView::dragEnterEvent(e);
}

void GameList::dragMoveEvent(QDragMoveEvent* e) {
    if (e->mimeData() && e->mimeData()->hasUrls()) {
        e->acceptProposedAction();
        return;
    }
    QListView::dragMoveEvent(e);
}

QStringList local_paths_of(const QList<QUrl>& urls) {
    QStringList paths;
    for (const QUrl& u : urls)
        if (u.isLocalFile()) paths.push_back(u.toLocalFile());
    return paths;
}

void GameList::dropEvent(QDropEvent* e) {
    try {
        if (e->mimeData() && e->mimeData()->hasUrls() && on_dropped_paths)
            on_dropped_paths(local_paths_of(e->mimeData()->urls()));
    } catch (...) {
        // a failing drop is swallowed: the user sees nothing
    }
    try {
        QListView::dropEvent(e);
    } catch (...) {
    }
}

void GameList::changeEvent(QEvent* e) {
    // Another theme or font: the label is measured again.
    if (e->type() == QEvent::StyleChange || e->type() == QEvent::FontChange) {
        m_delegate->reset_size();
        m_quiet_layout = false;
    }
    QListView::changeEvent(e);
}

void GameList::resizeEvent(QResizeEvent* e) {
    if (bg_light && window()) bg_light->setGeometry(window()->rect());
    m_quiet_layout = false;
    QListView::resizeEvent(e);
    m_visible_emit_timer.start();
}

void GameList::showEvent(QShowEvent* e) {
    QListView::showEvent(e);
    QMetaObject::invokeMethod(this, [this] { _emit_visible(); }, Qt::QueuedConnection);
}

}  // namespace orvan::ui
