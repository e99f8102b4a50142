#include "ui/view/grid_controller.h"

#include <QFont>
#include <QIconEngine>
#include <QPainter>

#include "core/library/store.h"
#include "ui/view/game_list.h"

namespace orvan::ui {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

QString lower_suffix(const QString& path) {
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : path.mid(dot).toLower();
}

bool is_animated_suffix(const QString& s) {
    return s == QStringLiteral(".gif") || s == QStringLiteral(".webp") || s == QStringLiteral(".mp4") ||
           s == QStringLiteral(".webm");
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

namespace {

}  // namespace

GridController::GridController(GameList* grid, GridIcons icons, QObject* parent)
    : QObject(parent),
      m_grid(grid),
      m_icons(std::move(icons)),
      m_anim(AnimatedIconsHooks{
          .item_of = [this](const QString& gid) { return _find_item_by_gid(gid); },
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
    m_lazy_timer.setInterval(kFillIntervalMs);
    connect(&m_lazy_timer, &QTimer::timeout, this, [this] { _lazy_fill_batch(); });
}

GridController::~GridController() {
    stop_all_animations();
}

bool GridController::is_animated_icon(const library::GameRecord& g) {
    const auto icon = g.icon();
    if (!icon || icon->empty()) return false;
    return is_animated_suffix(lower_suffix(qs(*icon)));
}

QString GridController::label_for(const library::GameRecord& g) {
    const bool folder = g.is_folder();
    QString label = qs(g.name()) + QStringLiteral("\n[");
    if (folder)
        label += QStringLiteral("DOSSIER");
    else
        label += g.has("platform") ? qs(g.platform()) : QStringLiteral("?");
    label += QStringLiteral("]");
    if (!folder && g.favorite()) label += QStringLiteral(" ★");
    if (is_animated_icon(g)) label += QStringLiteral(" ⏯");
    return label;
}

QString GridController::tooltip_for(const library::GameRecord& g) {
    if (g.is_folder()) return qs(g.name()) + QStringLiteral("\n[Dossier]");
    const std::string platform = g.platform();
    const std::string last = g.str("last_played");
    const auto& data = g.data();
    const auto pt = data.contains("play_time_sec") ? data["play_time_sec"] : json::Json(nullptr);
    return qs(g.name()) + QStringLiteral("\nPlateforme : ") + (platform.empty() ? QStringLiteral("?") : qs(platform)) +
           QStringLiteral("\nLancements : ") + QString::number(g.play_count()) + QStringLiteral("\nDernière fois : ") +
           (last.empty() ? QStringLiteral("—") : qs(last)) + QStringLiteral("\nTemps joué : ") +
           qs(library::fmt_play_time(pt));
}

namespace {

// A grid item that keeps only what differs between entries (its record, the id, the icon), in
// its own members: the label and the tool tip are written from the record when the view asks for
// them, and the font and colour, the same for every item, are shared. A library of 100,000 entries
// thus holds no 100,000 labels or tool tips, and an item is built and deleted with few allocations
// (a refill deletes them all, on the UI thread, between two keys). What is set on the item later
// (a frame of its animation, the label hidden) overrides these.
class GridItem : public QListWidgetItem {
public:
    GridItem(library::GamePtr game, QString id, bool show_label, QIcon icon)
        : m_game(std::move(game)), m_id(std::move(id)), m_icon(std::move(icon)), m_show_label(show_label) {}
    QVariant data(int role) const override {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::DecorationRole:
        case Qt::ToolTipRole:
        case Qt::FontRole:
        case Qt::ForegroundRole:
        case kIdRole:
        case kLabelRole: {
            const QVariant own = QListWidgetItem::data(role);
            if (own.isValid()) return own;
            break;
        }
        default:
            return QListWidgetItem::data(role);
        }
        switch (role) {
        case Qt::DisplayRole:
            return m_show_label ? QVariant(GridController::label_for(*m_game)) : QVariant(QString());
        case Qt::DecorationRole:
            return m_icon.isNull() ? QVariant() : QVariant(m_icon);
        case Qt::FontRole:
            return item_font();
        case Qt::ForegroundRole:
            return item_brush();
        case kIdRole:
            return m_id;
        case kLabelRole:
            return GridController::label_for(*m_game);
        default:
            return GridController::tooltip_for(*m_game);
        }
    }
    QListWidgetItem* clone() const override { return new GridItem(*this); }

private:
    static const QVariant& item_font() {
        static const QVariant font = [] {
            QFont f;
            f.setBold(true);
            f.setPointSize(12);
            return QVariant(f);
        }();
        return font;
    }
    static const QVariant& item_brush() {
        static const QVariant brush(QBrush(QColor(QStringLiteral("#00F5A0"))));
        return brush;
    }
    library::GamePtr m_game;  // never null
    QString m_id;
    QIcon m_icon;
    bool m_show_label;
};

}  // namespace

QListWidgetItem* GridController::make_item(const library::GamePtr& g, bool show_labels) {
    return new GridItem(g, qs(g->id()), show_labels,
                        m_icons.static_icon ? following_static(m_icons.static_icon(*g, render_size())) : QIcon());
}

void GridController::queue_emit_visible() {
    if (!m_grid) return;
    QPointer<GameList> grid = m_grid;
    QMetaObject::invokeMethod(this, [grid] {
        if (grid) grid->_emit_visible();
    }, Qt::QueuedConnection);
}

void GridController::reload_grid(const library::Games& filtered) {
    m_anim.items_gone();  // every item goes: no still icon to put back, no player to wait for
    // The id map and the previous view are let go on the disposal thread: freeing 100,000 of
    // each between two keys is time the UI thread need not spend. Only the items stay behind.
    m_disposal.start([items = std::exchange(m_items, {}), previous = std::exchange(m_lazy_source, {})]() mutable {
        items = {};
        previous = {};
    });
    if (m_grid) m_grid->clear();
    m_following.clear();
    m_lazy_source = filtered;
    m_lazy_next = 0;
    m_lazy_timer.stop();
    _lazy_fill_batch();
    m_lazy_timer.start();
    queue_emit_visible();
}

void GridController::_lazy_fill_batch() {
    if (queue_empty()) {
        m_lazy_timer.stop();
        return;
    }
    if (!m_grid) return;
    const size_t end = std::min(m_lazy_source.size(), m_lazy_next + kLazyBatch);
    // The label preference is read once a batch, not once an item.
    const bool show_labels = labels_shown ? labels_shown() : true;
    for (; m_lazy_next < end; ++m_lazy_next) {
        const library::GamePtr& g = m_lazy_source[m_lazy_next];
        if (!g) continue;
        QListWidgetItem* it = make_item(g, show_labels);
        const QString gid = it->data(kIdRole).toString();
        if (!m_items.contains(gid)) m_items.insert(gid, it);  // a repeated id keeps its first item
        m_grid->addItem(it);
    }
    if (queue_empty()) {
        m_lazy_timer.stop();
        queue_emit_visible();
    }
}

QListWidgetItem* GridController::_find_item_by_gid(const QString& gid) const {
    if (!m_grid) return nullptr;
    return m_items.value(gid, nullptr);
}

QSet<QString> GridController::_get_selected_ids() const {
    QSet<QString> ids;
    try {
        if (!m_grid) return ids;
        for (QListWidgetItem* it : m_grid->selectedItems()) ids.insert(it->data(kIdRole).toString());
    } catch (...) {
        return {};
    }
    return ids;
}

void GridController::_apply_selection_ids(const QSet<QString>& ids) {
    if (!m_grid) return;
    const bool was = m_grid->blockSignals(true);
    for (int i = 0; i < m_grid->count(); ++i) {
        QListWidgetItem* it = m_grid->item(i);
        it->setSelected(ids.contains(it->data(kIdRole).toString()));
    }
    m_grid->blockSignals(was);
}

void GridController::resume_animations() {
    if (m_grid) m_anim.resume(m_grid->visible_ids());
}

}  // namespace orvan::ui
