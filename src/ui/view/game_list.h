#pragma once
// The icon grid of the library view: a QListWidget in icon mode that reports right clicks,
// drops of local files and the ids of the items visible in its viewport. UI thread only.

#include <QListWidget>
#include <QPointer>
#include <QTimer>
#include <functional>

namespace orvan::ui {

inline constexpr int kIdRole = Qt::UserRole;
inline constexpr int kLabelRole = Qt::UserRole + 1;

class GameList : public QListWidget {
    Q_OBJECT
public:
    explicit GameList(QWidget* parent = nullptr);

    // Icon size and grid cell (1.45 × and 1.6 × the icon, truncated).
    void set_icon_px(int px);

    // Ids of the items whose rectangle meets the viewport, in item order.
    QStringList visible_ids() const;
    // Computes and emits the visible ids now.
    void _emit_visible();

    // Local paths of dropped files are handed here (the window's `add_dropped_paths`).
    std::function<void(const QStringList&)> on_dropped_paths;
    // Covered to the window's size on every resize (the brightness overlay).
    QPointer<QWidget> bg_light;

signals:
    void requestContextMenu(const QPoint& pos, QListWidgetItem* item);
    void visibleGidsChanged(const QStringList& ids);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    QTimer m_visible_emit_timer;
};

// The paths of the local files among dropped URLs (others are ignored).
QStringList local_paths_of(const QList<QUrl>& urls);

}  // namespace orvan::ui
