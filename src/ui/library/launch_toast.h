#pragma once
// The small launch notice shown at the bottom-right of the screen for a moment. UI thread only.

#include <QLabel>
#include <QTimer>
#include <QWidget>

namespace orvan::ui {

class LaunchToast : public QWidget {
    Q_OBJECT
public:
    explicit LaunchToast(const QString& text = QStringLiteral("Lancement en cours…"), int duration_ms = 1800);
    // Places the notice again, shows it and closes it after `duration_ms`.
    void show_for(int duration_ms = 1800);
    QString text() const { return m_label->text(); }
    int duration_ms() const { return m_timer.interval(); }

private:
    void place();
    QLabel* m_label = nullptr;
    QTimer m_timer;
};

}  // namespace orvan::ui
