/*
 * Decides which groups of widgets stay in a row and which are offered in its menu. Row events and
 * set_wanted both lead to refit, which measures the layout, marks groups as overflowed and shows
 * or hides their widgets to match. rebuild_menu derives the menu from those marks, after a fit and
 * again before opening. Adding a group does not fit the row; the next refit takes it up.
 */
#include "ui/shell/overflow_row.h"

#include <QAbstractButton>
#include <QEvent>
#include <algorithm>

namespace orvan::ui {

namespace {

// The narrowest the row's layout lets `w` be (the rule Qt's layouts apply).
int min_width(const QWidget* w) {
    if (w->minimumWidth() > 0) return w->minimumWidth();
    const QSizePolicy::Policy p = w->sizePolicy().horizontalPolicy();
    if (p == QSizePolicy::Ignored) return 0;
    // A Fixed widget with a hint of 120 and a maximum width of 100 gives 100.
    const int hint = (p & QSizePolicy::ShrinkFlag) ? w->minimumSizeHint().width() : w->sizeHint().width();
    return std::min(std::max(0, hint), w->maximumWidth());
}

}  // namespace

OverflowRow::OverflowRow(QWidget* row, QBoxLayout* layout, int more_index)
    : QObject(row), m_row(row), m_layout(layout) {
    m_more = new QToolButton(row);
    m_more->setText(QStringLiteral("⋯"));
    m_more->setToolTip(QStringLiteral("Plus d'actions"));
    m_more->setPopupMode(QToolButton::InstantPopup);
    m_more->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    m_more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator{image:none;width:0px;}"));
    m_menu = new QMenu(m_more);
    m_more->setMenu(m_menu);
    m_more->setVisible(false);
    // Rebuilding at each opening picks up the buttons' current texts and enabled states.
    connect(m_menu, &QMenu::aboutToShow, this, &OverflowRow::rebuild_menu);
    m_layout->insertWidget(more_index, m_more, 0);
    row->installEventFilter(this);
}

void OverflowRow::add_group(QList<QWidget*> widgets, int rank, std::function<void(QMenu*)> fill) {
    Group g;
    for (QWidget* w : widgets) g.widgets.push_back(w);
    g.rank = rank;
    g.fill = std::move(fill);
    m_groups.push_back(std::move(g));
}

void OverflowRow::set_wanted(QWidget* w, bool wanted) {
    for (auto& g : m_groups) {
        if (!g.widgets.contains(w)) continue;
        g.wanted = wanted;
        // The mark must match what is on screen, since refit subtracts only groups not marked as
        // overflowed.
        g.overflowed = false;
        apply(g, wanted);
    }
    refit();
}

QList<QWidget*> OverflowRow::overflowed() const {
    QList<QWidget*> out;
    for (const auto& g : m_groups)
        if (g.wanted && g.overflowed)
            for (const auto& w : g.widgets)
                if (w) out.push_back(w);
    return out;
}

// Each widget brings one gap with it. Hidden widgets are measured too, so refit can tell whether a
// group fits again.
int OverflowRow::group_width(const Group& g) const {
    const int spacing = std::max(0, m_layout->spacing());
    int total = 0;
    for (const auto& w : g.widgets)
        if (w) total += min_width(w) + spacing;
    return total;
}

void OverflowRow::apply(Group& g, bool show_in_row) {
    // isHidden, unlike isVisible, does not depend on the row itself being shown. Widgets already
    // in the right state are left alone.
    for (const auto& w : g.widgets)
        if (w && w->isHidden() == show_in_row) w->setVisible(show_in_row);
}

void OverflowRow::refit() {
    // Showing or hiding widgets below can bring events back here; the flag stops a nested fit.
    if (m_fitting) return;
    m_fitting = true;
    const int available = m_row->width();
    const int spacing = std::max(0, m_layout->spacing());
    const int more_w = min_width(m_more) + spacing;
    // The row's width without any group and without "⋯", from what the layout needs now.
    int base = m_layout->minimumSize().width();
    for (const auto& g : m_groups)
        if (g.wanted && !g.overflowed) base -= group_width(g);
    if (!m_more->isHidden()) base -= more_w;

    int total = base;
    for (const auto& g : m_groups)
        if (g.wanted) total += group_width(g);
    std::vector<Group*> by_rank;
    for (auto& g : m_groups) {
        // Each fit starts afresh, so groups return when the row widens.
        g.overflowed = false;
        if (g.wanted) by_rank.push_back(&g);
    }
    if (total > available) {
        // With a base of 40, groups of 100, 80 and 60 (ranks 0, 1, 2), a button of 30 and 250
        // available, the total of 280 is too wide. The button makes it 310, and dropping rank 2
        // gives 250, which fits.
        total += more_w;
        std::stable_sort(by_rank.begin(), by_rank.end(), [](const Group* a, const Group* b) { return a->rank > b->rank; });
        for (Group* g : by_rank) {
            if (total <= available) break;
            g->overflowed = true;
            total -= group_width(*g);
        }
    }
    bool any = false;
    for (auto& g : m_groups) {
        if (!g.wanted) continue;
        apply(g, !g.overflowed);
        any = any || g.overflowed;
    }
    if (m_more->isHidden() == any) m_more->setVisible(any);
    // An open menu keeps its entries while in use.
    if (!m_menu->isVisible()) rebuild_menu();
    m_fitting = false;
}

void OverflowRow::rebuild_menu() {
    // clear() removes the actions but not submenu objects parented to the menu, which would pile
    // up.
    for (QMenu* sub : m_menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) delete sub;
    m_menu->clear();
    for (const auto& g : m_groups)
        if (g.wanted && g.overflowed && g.fill) g.fill(m_menu);
}

QAction* OverflowRow::add_click_entry(QMenu* menu, QAbstractButton* b, const QString& text) {
    QAction* a = menu->addAction(text.isEmpty() ? b->text() : text);
    a->setEnabled(b->isEnabled());
    a->setToolTip(b->toolTip());
    // `b` must not be null here; if it is deleted later, the entry does nothing.
    QPointer<QAbstractButton> target(b);
    connect(a, &QAction::triggered, b, [target] {
        if (target) target->click();
    });
    return a;
}

bool OverflowRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_row) {
        switch (event->type()) {
            case QEvent::Resize:
            case QEvent::LayoutRequest:
            case QEvent::Show:
                refit();
                break;
            default:
                break;
        }
    }
    // The row still gets the event itself.
    return QObject::eventFilter(watched, event);
}

}  // namespace orvan::ui
