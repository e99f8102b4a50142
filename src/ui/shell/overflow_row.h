#pragma once
// A row of controls kept at their natural sizes: what does not fit in the row's width is hidden,
// the least important first, and offered in the row's "⋯" menu instead, whose entries do what
// the hidden controls do. It re-fits when the row is resized or its controls' sizes change.
// UI thread only.

#include <QBoxLayout>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <vector>

namespace orvan::ui {

class OverflowRow : public QObject {
    Q_OBJECT
public:
    // `row` owns `layout`; the "⋯" button is created in `row` and inserted at `more_index`.
    OverflowRow(QWidget* row, QBoxLayout* layout, int more_index);

    // Adds a group of widgets that leave and come back together. `rank`: a lower rank stays in the
    // row longer. `fill` adds to the "⋯" menu the entries that stand for the group.
    void add_group(QList<QWidget*> widgets, int rank, std::function<void(QMenu*)> fill);
    // Whether the group holding `w` belongs on screen at all (a hidden group has no menu entries).
    void set_wanted(QWidget* w, bool wanted);
    // Fits the row to its current width.
    void refit();

    QToolButton* more_button() const { return m_more; }
    QMenu* more_menu() const { return m_menu; }
    // The widgets that are in the "⋯" menu now.
    QList<QWidget*> overflowed() const;

    // The entry that clicks `b` (the button's own signals then fire), under the button's text.
    static QAction* add_click_entry(QMenu* menu, class QAbstractButton* b, const QString& text = QString());

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Group {
        QList<QPointer<QWidget>> widgets;
        int rank = 0;
        std::function<void(QMenu*)> fill;
        bool wanted = true;
        bool overflowed = false;
    };
    int group_width(const Group& g) const;
    void apply(Group& g, bool show_in_row);
    void rebuild_menu();

    QWidget* m_row;
    QBoxLayout* m_layout;
    QToolButton* m_more;
    QMenu* m_menu;
    std::vector<Group> m_groups;  // in the row's order
    bool m_fitting = false;
};

}  // namespace orvan::ui
