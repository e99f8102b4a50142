#include "ui/view/grid_controller.h"

#include <QFont>
#include <QIconEngine>
#include <QPainter>
#include <unordered_set>

#include "ui/view/game_list.h"

namespace orvan::ui {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// An icon that is drawn at whatever size the view asks for. A plain pixmap icon is never
// enlarged, so after a zoom past the size it was rendered at it would stay small until the
// grid is rebuilt; this one follows the grid's icon size at once.
class FollowingIconEngine : public QIconEngine {
public:
    // `natural`: the size `src` was rendered at. The engine holds no pixels of its own: a picture's
    // thumbnail keeps them in a bounded cache, a badge in its own icon. An animation frame is
    // taken as pixels at once (`flat`), since the frame it came from does not stay.
    FollowingIconEngine(QIcon src, QSize natural, bool flat = false)
        : m_src(flat ? QIcon(src.pixmap(natural)) : std::move(src)), m_natural(natural) {}
    QIconEngine* clone() const override { return new FollowingIconEngine(m_src, m_natural); }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        return m_natural.isEmpty() ? QSize() : m_natural.scaled(size, Qt::KeepAspectRatio);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        const QSize want = actualSize(size, mode, state);
        if (want.isEmpty()) return {};
        QPixmap pm = m_src.pixmap(want);
        // A pixmap icon is never enlarged: past the size it was rendered at, scale it here.
        if (!pm.isNull() && pm.size() != want) pm = pm.scaled(want, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return pm;
    }
    void paint(QPainter* p, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal dpr = p->device()->devicePixelRatioF();
        const QPixmap pm = pixmap(rect.size() * dpr, mode, state);
        QRect r(QPoint(), pm.size() / dpr);
        r.moveCenter(rect.center());
        // Drawn in bands: the raster engine hands a blend of more than ~95 rows to its worker
        // threads, and waking them costs more than blending an icon (the grid draws dozens).
        constexpr int kBand = 64;
        if (dpr != 1.0 || pm.height() <= kBand) {
            p->drawPixmap(r, pm);
            return;
        }
        for (int y = 0; y < pm.height(); y += kBand) {
            const int h = std::min(kBand, pm.height() - y);
            p->drawPixmap(QPoint(r.x(), r.y() + y), pm, QRect(0, y, pm.width(), h));
        }
    }

private:
    QIcon m_src;
    QSize m_natural;
};

// The rendered icon, made to follow the grid's icon size; `flat`: its pixels taken now.
QIcon following(const QIcon& icon, int size, bool flat) {
    const QSize natural = icon.actualSize(QSize(size, size));
    return icon.isNull() || natural.isEmpty() ? icon : QIcon(new FollowingIconEngine(icon, natural, flat));
}

}  // namespace

// Entries that share a static icon share its following icon too (one engine, one scaled copy).
QIcon GridController::following_static(const QIcon& icon) {
    const qint64 key = icon.cacheKey();
    auto it = m_following.constFind(key);
    if (it != m_following.constEnd() && it->first.cacheKey() == key) return it->second;
    const QIcon out = following(icon, render_size(), false);
    m_following.insert(key, {icon, out});
    return out;
}

GridController::GridController(GameList* grid, GridIcons icons, QObject* parent)
    : QObject(parent),
      m_grid(grid),
      m_icons(std::move(icons)),
      m_anim(AnimatedIconsHooks{
          .set_icon = [this](const QString& gid, const QIcon& icon) { return m_grid && m_grid->set_icon(gid, icon); },
          .icon_path =
              [this](const QString& gid) {
                  const library::GamePtr g = lookup ? lookup(gid) : nullptr;
                  return g ? qs(g->icon().value_or("")).trimmed() : QString();
              },
          .static_icon =
              [this](const QString& gid) {
                  const library::GamePtr g = lookup ? lookup(gid) : nullptr;
                  return g && m_icons.static_icon ? following_static(m_icons.static_icon(*g, render_size())) : QIcon();
              },
          .frame_icon =
              [this](const QPixmap& frame) {
                  return m_icons.frame_icon ? following(m_icons.frame_icon(frame, render_size()), render_size(), true) : QIcon();
              },
      }) {
    m_disposal.setMaxThreadCount(1);
    if (m_grid)
        m_grid->grid_model()->icon_for = [this](const library::GameRecord& g) {
            return m_icons.static_icon ? following_static(m_icons.static_icon(g, render_size())) : QIcon();
        };
    m_lazy_timer.setInterval(kFillIntervalMs);
    connect(&m_lazy_timer, &QTimer::timeout, this, [this] { _lazy_fill_batch(); });
}

GridController::~GridController() {
    stop_all_animations();
}

void GridController::queue_emit_visible() {
    if (!m_grid) return;
    QPointer<GameList> grid = m_grid;
    QMetaObject::invokeMethod(this, [grid] {
        if (grid) grid->_emit_visible();
    }, Qt::QueuedConnection);
}

void GridController::reload_grid(const library::Games& filtered) {
    m_anim.items_gone();  // every row goes: no still icon to put back, no player to wait for
    m_following.clear();
    m_lazy_timer.stop();
    if (!m_grid) return;
    // The label preference is read once a fill. The previous view and its id index are let go
    // on the disposal thread: freeing 100,000 records' references between two keys is time the
    // UI thread need not spend.
    const bool show_labels = labels_shown ? labels_shown() : true;
    GridModel::Released gone = m_grid->grid_model()->reset_entries(filtered, kLazyBatch, show_labels);
    m_disposal.start([gone = std::make_shared<GridModel::Released>(std::move(gone))]() mutable { gone.reset(); });
    if (!queue_empty()) m_lazy_timer.start();
    queue_emit_visible();
}

bool GridController::queue_empty() const {
    if (!m_grid) return true;
    const GridModel* model = m_grid->grid_model();
    return static_cast<size_t>(model->count()) >= model->total();
}

void GridController::_lazy_fill_batch() {
    if (!m_grid || queue_empty()) {
        m_lazy_timer.stop();
        return;
    }
    m_grid->grid_model()->show_more(kLazyBatch);
    if (queue_empty()) {
        m_lazy_timer.stop();
        queue_emit_visible();
    }
}

int GridController::_find_item_by_gid(const QString& gid) const {
    return m_grid ? m_grid->row_of(gid) : -1;
}

void GridController::set_frame(const QString& gid, const QIcon& icon) {
    if (m_grid) m_grid->set_icon(gid, icon);
}

QSet<QString> GridController::_get_selected_ids() const {
    if (!m_grid) return {};
    const QStringList ids = m_grid->selected_ids();
    return QSet<QString>(ids.begin(), ids.end());
}

void GridController::_apply_selection_ids(const QSet<QString>& ids) {
    if (!m_grid) return;
    // The selection is built as runs of rows and given at once (one signal, not one a row).
    std::unordered_set<std::string> wanted;
    for (const QString& id : ids) wanted.insert(id.toStdString());
    const GridModel* model = m_grid->grid_model();
    QItemSelection selection;
    int run = -1;
    const int n = model->count();
    for (int row = 0; row <= n; ++row) {
        bool in = false;
        if (row < n && !wanted.empty()) {
            const library::GamePtr g = model->game_at(row);
            in = g && wanted.count(g->id());
        }
        if (in && run < 0) run = row;
        if (!in && run >= 0) {
            selection.select(model->index(run), model->index(row - 1));
            run = -1;
        }
    }
    const bool was = m_grid->blockSignals(true);
    m_grid->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    m_grid->blockSignals(was);
}

void GridController::resume_animations() {
    if (m_grid) m_anim.resume(m_grid->visible_ids());
}

}  // namespace orvan::ui
