#pragma once
// The entries the grid shows: a list model over the filtered records (shared, never copied),
// whose labels, tool tips and icons are written when the view asks for a row, so that a refill
// costs one model reset whatever the count. What is set on a row later (an animation frame, a
// label) overrides what the record gives. UI thread only.

#include <QAbstractListModel>
#include <QHash>
#include <QIcon>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/library/game_record.h"

namespace orvan::ui {

inline constexpr int kIdRole = Qt::UserRole;
inline constexpr int kLabelRole = Qt::UserRole + 1;

class GridModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // What a reset lets go, for the caller to free where it likes (it holds no widget).
    struct Released {
        library::Games games;
        std::unique_ptr<std::unordered_map<std::string, int>> rows;
    };

    // The static icon of a record, asked for when its row comes into the model (never while the
    // view paints or lays out: making a video's still may run an event loop), kept until the
    // next reset.
    std::function<QIcon(const library::GameRecord&)> icon_for;

    // The rows are `games`, of which the first `shown` are in the model; labels shown or not.
    Released reset_entries(library::Games games, size_t shown, bool labels_shown);
    // Up to `n` more of the entries come into the model (appended). Returns how many came.
    size_t show_more(size_t n);
    size_t total() const { return m_games.size(); }
    int count() const { return static_cast<int>(m_shown); }

    // The record and the id of a row in the model; null / empty outside.
    library::GamePtr game_at(int row) const;
    QString id_at(int row) const;
    // The first row of an id among the rows in the model, or -1.
    int row_of(const QString& id) const;

    // The labels written, or left empty (the full label stays in `kLabelRole`).
    void set_labels_shown(bool shown);
    bool labels_shown() const { return m_labels_shown; }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : count(); }
    QVariant data(const QModelIndex& index, int role) const override;
    // Any role of a row may be set; it wins over what the record gives until the next reset.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The label and tool tip of an entry as the grid shows them.
    static QString label_for(const library::GameRecord& g);
    static QString tooltip_for(const library::GameRecord& g);
    static bool is_animated_icon(const library::GameRecord& g);

private:
    const std::unordered_map<std::string, int>& rows() const;
    // The static icons of `games`; none when a reset came meanwhile.
    std::optional<std::vector<QIcon>> icons_of(const library::Games& games);

    library::Games m_games;  // the view; rows [0, m_shown) are in the model
    size_t m_shown = 0;
    bool m_labels_shown = true;
    QHash<int, QHash<int, QVariant>> m_overrides;  // row → role → value set on it
    std::vector<QIcon> m_icons;                    // the static icon of each row in the model
    quint64 m_generation = 0;                      // counts the resets
    mutable std::unique_ptr<std::unordered_map<std::string, int>> m_rows;  // id → first row, built when asked
    mutable size_t m_rows_upto = 0;                                         // rows indexed so far
};

}  // namespace orvan::ui
