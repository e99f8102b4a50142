/*
 * Shows a frameless notice at the bottom-right of the primary screen and closes it when a
 * single-shot timer fires. The constructor builds the widget and sets the interval, but the
 * countdown starts only in show_for.
 */
#include "ui/library/launch_toast.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>

namespace orvan::ui {

LaunchToast::LaunchToast(const QString& text, int duration_ms) : QWidget(nullptr) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::SplashScreen);
    setAttribute(Qt::WA_TranslucentBackground);
    // Closing deletes the object, so it has to be created with new, and no pointer to it may be
    // used once the timer has fired.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* container = new QWidget(this);
    container->setObjectName(QStringLiteral("toast_container"));
    container->setAttribute(Qt::WA_StyledBackground);
    container->setStyleSheet(QStringLiteral(
        "#toast_container { background: rgba(2,10,8,230); border: 1px solid rgba(0,245,160,0.60); "
        "border-radius: 12px;}QLabel { color:#BFFFF0; }"));
    auto* row = new QHBoxLayout(container);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(8);
    m_label = new QLabel(text, container);
    m_label->setWordWrap(true);
    QFont f = m_label->font();
    f.setBold(true);
    f.setPointSize(12);
    m_label->setFont(f);
    row->addWidget(m_label);
    outer->addWidget(container);
    m_timer.setSingleShot(true);
    m_timer.setInterval(duration_ms);
    connect(&m_timer, &QTimer::timeout, this, &QWidget::close);
}

void LaunchToast::place() {
    adjustSize();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        move(200, 200);
        return;
    }
    const QRect area = screen->availableGeometry();
    // QRect::right() is x + width - 1, hence the + 1. With an area 1920 wide from 0 and a notice
    // 300 wide, x = 1919 - 300 - 24 + 1 = 1596, which leaves 24 pixels on the right.
    move(area.right() - width() - 24 + 1, area.bottom() - height() - 24 + 1);
}

void LaunchToast::show_for(int duration_ms) {
    m_timer.setInterval(duration_ms);
    place();
    show();
    m_timer.start();
}

}  // namespace orvan::ui
