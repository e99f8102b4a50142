/*
 * Builds the veil once, hidden, and afterwards changes only its text, place and visibility.
 * show_text lays it over the parent, and an event filter on the parent keeps it fitted when the
 * window is resized. The button merely emits cancelRequested: whoever listens must drop the scan
 * and hide the veil.
 */
#include "ui/discovery/scan_overlay.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace orvan::ui {

ScanOverlay::ScanOverlay(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("scanOverlay"));
    // A QWidget subclass paints its style sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral(
        "#scanOverlay{background:rgba(10,10,14,190);} QLabel{color:white; font-size:18px;}"));

    auto* lay = new QVBoxLayout(this);
    lay->setAlignment(Qt::AlignCenter);
    lay->setContentsMargins(40, 40, 40, 40);
    lay->setSpacing(16);

    m_label = new QLabel(this);
    m_label->setAlignment(Qt::AlignCenter);
    lay->addWidget(m_label);
    lay->addSpacing(8);

    m_bar = new QProgressBar(this);
    // A minimum and maximum of 0 turn the bar into a busy indicator.
    m_bar->setRange(0, 0);
    m_bar->setTextVisible(false);
    // Half the window's width at construction: 1000 pixels give 500.
    m_bar->setFixedWidth((window ? window->width() : 0) / 2);
    lay->addWidget(m_bar, 0, Qt::AlignHCenter);
    lay->addSpacing(4);

    m_cancel = new QPushButton(QStringLiteral("Annuler"), this);
    connect(m_cancel, &QPushButton::clicked, this, &ScanOverlay::cancelRequested);
    lay->addWidget(m_cancel, 0, Qt::AlignHCenter);

    if (window) window->installEventFilter(this);
    hide();
}

void ScanOverlay::show_text(const QString& text) {
    m_label->setText(text);
    if (parentWidget()) setGeometry(parentWidget()->rect());
    show();
    // Keeps siblings created later from covering the veil.
    raise();
}

bool ScanOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The resize is only observed; the window still receives it.
    return QWidget::eventFilter(watched, event);
}

// The veil swallows the mouse so that the grid beneath can't be used during a scan.
void ScanOverlay::mousePressEvent(QMouseEvent* e) {
    e->accept();
}
void ScanOverlay::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
}
void ScanOverlay::mouseDoubleClickEvent(QMouseEvent* e) {
    e->accept();
}
void ScanOverlay::wheelEvent(QWheelEvent* e) {
    e->accept();
}

}  // namespace orvan::ui
