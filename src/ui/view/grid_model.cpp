#include "ui/view/grid_model.h"

#include <QBrush>
#include <QColor>
#include <QFont>

#include "core/library/store.h"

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

// The font and colour of every cell, shared.
const QVariant& item_font() {
    static const QVariant font = [] {
        QFont f;
        f.setBold(true);
        f.setPointSize(12);
        return QVariant(f);
    }();
    return font;
}

const QVariant& item_brush() {
    static const QVariant brush(QBrush(QColor(QStringLiteral("#00F5A0"))));
    return brush;
}

}  // namespace

bool GridModel::is_animated_icon(const library::GameRecord& g) {
    const auto icon = g.icon();
    if (!icon || icon->empty()) return false;
    return is_animated_suffix(lower_suffix(qs(*icon)));
}

QString GridModel::label_for(const library::GameRecord& g) {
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

QString GridModel::tooltip_for(const library::GameRecord& g) {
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

std::optional<std::vector<QIcon>> GridModel::icons_of(const library::Games& games) {
    std::vector<QIcon> icons;
    icons.reserve(games.size());
    const quint64 generation = m_generation;
    for (const library::GamePtr& g : games) {
        icons.push_back(icon_for && g ? icon_for(*g) : QIcon());
        if (m_generation != generation) return std::nullopt;
    }
    return icons;
}

GridModel::Released GridModel::reset_entries(library::Games games, size_t shown, bool labels_shown) {
    shown = std::min(shown, games.size());
    ++m_generation;
    std::optional<std::vector<QIcon>> icons =
        icons_of(library::Games(games.begin(), games.begin() + static_cast<std::ptrdiff_t>(shown)));
    if (!icons) return {};  // a newer reset came meanwhile
    beginResetModel();
    Released out{std::exchange(m_games, std::move(games)), std::exchange(m_rows, nullptr)};
    m_shown = shown;
    m_icons = std::move(*icons);
    m_labels_shown = labels_shown;
    m_overrides.clear();
    m_rows_upto = 0;
    endResetModel();
    return out;
}

size_t GridModel::show_more(size_t n) {
    const size_t end = std::min(m_games.size(), m_shown + n);
    if (end <= m_shown) return 0;
    const size_t from = m_shown;
    // The rows' records are held while their icons are made (that may run an event loop).
    std::optional<std::vector<QIcon>> icons = icons_of(library::Games(
        m_games.begin() + static_cast<std::ptrdiff_t>(from), m_games.begin() + static_cast<std::ptrdiff_t>(end)));
    if (!icons || m_shown != from) return 0;  // a reset or another batch came meanwhile
    beginInsertRows({}, static_cast<int>(from), static_cast<int>(end) - 1);
    m_icons.insert(m_icons.end(), std::make_move_iterator(icons->begin()), std::make_move_iterator(icons->end()));
    m_shown = end;
    endInsertRows();
    return end - from;
}

library::GamePtr GridModel::game_at(int row) const {
    if (row < 0 || static_cast<size_t>(row) >= m_shown) return nullptr;
    return m_games[static_cast<size_t>(row)];
}

QString GridModel::id_at(int row) const {
    const library::GamePtr g = game_at(row);
    return g ? qs(g->id()) : QString();
}

const std::unordered_map<std::string, int>& GridModel::rows() const {
    if (!m_rows) m_rows = std::make_unique<std::unordered_map<std::string, int>>();
    if (m_rows_upto < m_shown) {
        m_rows->reserve(m_shown);
        for (; m_rows_upto < m_shown; ++m_rows_upto)
            if (const auto& g = m_games[m_rows_upto])
                m_rows->try_emplace(g->id(), static_cast<int>(m_rows_upto));  // a repeated id keeps its first row
    }
    return *m_rows;
}

int GridModel::row_of(const QString& id) const {
    if (id.isEmpty()) return -1;
    const auto& map = rows();
    const auto it = map.find(id.toStdString());
    return it == map.end() ? -1 : it->second;
}

void GridModel::set_labels_shown(bool shown) {
    if (shown == m_labels_shown) return;
    m_labels_shown = shown;
    if (m_shown > 0) emit dataChanged(index(0), index(count() - 1), {Qt::DisplayRole});
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count()) return {};
    const int row = index.row();
    if (!m_overrides.isEmpty()) {
        const auto own = m_overrides.constFind(row);
        if (own != m_overrides.constEnd()) {
            // The label hidden hides a label set on the row too.
            const auto v = own->constFind(role == Qt::DisplayRole ? int(kLabelRole) : role);
            if (v != own->constEnd()) return role == Qt::DisplayRole && !m_labels_shown ? QVariant(QString()) : *v;
        }
    }
    const library::GamePtr& g = m_games[static_cast<size_t>(row)];
    if (!g) return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_labels_shown ? QVariant(label_for(*g)) : QVariant(QString());
    case kLabelRole:
        return label_for(*g);
    case Qt::DecorationRole: {
        const QIcon& icon = m_icons[static_cast<size_t>(row)];
        return icon.isNull() ? QVariant() : QVariant(icon);
    }
    case Qt::ToolTipRole:
        return tooltip_for(*g);
    case Qt::FontRole:
        return item_font();
    case Qt::ForegroundRole:
        return item_brush();
    case kIdRole:
        return qs(g->id());
    default:
        return {};
    }
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.row() >= count()) return false;
    // The text of a row is its label (shown or hidden with the others).
    const int key = role == Qt::DisplayRole || role == Qt::EditRole ? int(kLabelRole) : role;
    m_overrides[index.row()].insert(key, value);
    QList<int> roles{key};
    if (key == kLabelRole) roles.push_back(Qt::DisplayRole);
    emit dataChanged(index, index, roles);
    return true;
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
}

}  // namespace orvan::ui
