#pragma once
// The built-in user guide: a window with one tab per subject (the interface, scanning, the
// games, the options, the Steam Web API), each a short illustrated French text. Created for
// one use by the main window's "📚 Utilisation" button or the options' about page.
// UI thread only.

#include <QDialog>
#include <QString>
#include <vector>

class QTabWidget;

namespace orvan::ui {

// One page of the guide: its tab caption and its rich text.
struct TutorialPage {
    QString title;
    QString html;
};
// The pages in tab order.
const std::vector<TutorialPage>& tutorial_pages();

class TutorialDialog : public QDialog {
    Q_OBJECT
public:
    explicit TutorialDialog(QWidget* parent = nullptr);

    QTabWidget* tabs() const { return m_tabs; }

private:
    QTabWidget* m_tabs = nullptr;
};

// Runs a new guide window modally over `parent` and discards it.
void show_tutorial(QWidget* parent);

}  // namespace orvan::ui
