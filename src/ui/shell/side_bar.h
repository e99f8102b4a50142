#pragma once
// The main window's side bar: the title "Filtres", the platform chips (scrolling when the window
// is low) and the power panel (full screen, close, shut down). It owns its buttons and says what
// the user wants through signals. UI thread only.

#include <QButtonGroup>
#include <QPushButton>
#include <QWidget>

#include "core/view/filter.h"

namespace orvan::ui {

class SideBar : public QWidget {
    Q_OBJECT
public:
    explicit SideBar(QWidget* parent = nullptr);

    // Rewrites each chip's caption with its count.
    void set_chip_counts(const view::ChipCounts& counts);
    // The chip button of a key ("" for "Tous"); none for an unknown key.
    QPushButton* chip_button(const QString& key) const;
    // Checks the chip of `key`. In the exclusive group the checked chip stays checked when no
    // chip carries the key.
    void select_chip(const QString& key);
    QButtonGroup* chip_group() const { return m_chip_group; }
    QPushButton* fullscreen_button() const { return m_btn_fullscreen; }
    QPushButton* close_button() const { return m_btn_close; }
    QPushButton* shutdown_button() const { return m_btn_shutdown; }

signals:
    void chipSelected(const QString& key);
    void fullscreenToggled();
    void closeRequested();
    void shutdownRequested();

private:
    QButtonGroup* m_chip_group = nullptr;
    QPushButton* m_btn_fullscreen = nullptr;
    QPushButton* m_btn_close = nullptr;
    QPushButton* m_btn_shutdown = nullptr;
};

}  // namespace orvan::ui
