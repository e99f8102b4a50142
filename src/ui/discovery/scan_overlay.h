#pragma once
// The busy overlay of a scan: a dark veil over the whole window with a text, an indeterminate
// progress bar and the "Annuler" button. It takes the mouse (nothing beneath can be clicked)
// and follows the window's size. UI thread only.

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace orvan::ui {

class ScanOverlay : public QWidget {
    Q_OBJECT
public:
    // A child of `window`, hidden until `show_text`.
    explicit ScanOverlay(QWidget* window);

    // Sets the text, covers the whole window, shows and raises the overlay.
    void show_text(const QString& text);

    QLabel* label() const { return m_label; }
    QProgressBar* progress_bar() const { return m_bar; }
    QPushButton* cancel_button() const { return m_cancel; }

signals:
    void cancelRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    QLabel* m_label = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancel = nullptr;
};

}  // namespace orvan::ui
