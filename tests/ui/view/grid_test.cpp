// Grid items, right clicks, drops, zoom and hover (the animations: animated_icons_test.cpp).
#include <gtest/gtest.h>

#include <QApplication>
#include <QMimeData>
#include <QStyledItemDelegate>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "core/library/game_record.h"
#include "qt_support/wait.h"
#include "ui/effects/themes.h"
#include "ui/view/game_list.h"
#include "ui/view/grid_controller.h"

using namespace orvan;
using ui::GridController;

namespace {
library::GamePtr rec(library::Json j) {
    return std::make_shared<library::GameRecord>(std::move(j));
}
// `n` entries named `name`, with the ids id0, id1…
library::Games named(int n, const std::string& name = "x") {
    library::Games out;
    for (int i = 0; i < n; ++i) out.push_back(rec({{"id", "id" + std::to_string(i)}, {"name", name}, {"platform", "Steam"}}));
    return out;
}
}  // namespace

TEST(GridItems, LabelsAndToolTips) {
    const auto game = rec({{"id", "a"}, {"name", "Hadès"}, {"platform", "Epic"}, {"favorite", true},
                           {"icon", "/x/anim.GIF"}, {"play_count", 3}, {"last_played", "2026-01-02 10:00:00"},
                           {"play_time_sec", 3725}});
    EXPECT_EQ(GridController::label_for(*game), QStringLiteral("Hadès\n[Epic] ★ ⏯"));
    EXPECT_EQ(GridController::tooltip_for(*game),
              QStringLiteral("Hadès\nPlateforme : Epic\nLancements : 3\nDernière fois : 2026-01-02 10:00:00\n"
                             "Temps joué : 1 h 2 min"));
    const auto folder = rec({{"id", "f"}, {"name", "RPG"}, {"platform", "Folder"}, {"favorite", true}});
    EXPECT_EQ(GridController::label_for(*folder), QStringLiteral("RPG\n[DOSSIER]"));
    EXPECT_EQ(GridController::tooltip_for(*folder), QStringLiteral("RPG\n[Dossier]"));
    const auto bare = rec({{"id", "b"}, {"name", "Sans"}});
    EXPECT_EQ(GridController::label_for(*bare), QStringLiteral("Sans\n[?]"));
    EXPECT_EQ(GridController::tooltip_for(*bare),
              QStringLiteral("Sans\nPlateforme : ?\nLancements : 0\nDernière fois : —\nTemps joué : 0 min"));
}

TEST(GridWidget, RightClickReportsWithoutSelectingAndDropsPassOnlyLocalFiles) {
    ui::GameList grid;
    grid.resize(600, 400);
    grid.set_entries(named(3));
    grid.show();
    QSignalSpy spy(&grid, &ui::GameList::requestContextMenu);
    const QPoint p = grid.visualRect(grid.row_index(1)).center();
    QTest::mouseClick(grid.viewport(), Qt::RightButton, {}, p);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][1].toString(), QStringLiteral("id1"));
    EXPECT_TRUE(grid.selected_ids().isEmpty());
    QTest::mouseClick(grid.viewport(), Qt::RightButton, {}, QPoint(590, 390));
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy[1][1].toString(), QString()) << "empty space";
    EXPECT_EQ(ui::local_paths_of({QUrl::fromLocalFile(QStringLiteral("/jeux/a.exe")), QUrl(QStringLiteral("https://x.org/y")),
                                  QUrl::fromLocalFile(QStringLiteral("/jeux/b.lnk"))}),
              (QStringList{QStringLiteral("/jeux/a.exe"), QStringLiteral("/jeux/b.lnk")}));
    EXPECT_TRUE(ui::local_paths_of({QUrl(QStringLiteral("https://x.org/y"))}).isEmpty());
    const QStringList ids = grid.visible_ids();
    EXPECT_EQ(ids, (QStringList{QStringLiteral("id0"), QStringLiteral("id1"), QStringLiteral("id2")}));
}

// Only the visible rows are looked at; the ids must still be exactly the items meeting the
// viewport, at the top, part-way (a row cut by either edge) and at the bottom.
TEST(GridWidget, VisibleIdsAreTheItemsMeetingTheViewportWhereverItIsScrolled) {
    ui::GameList grid;
    grid.resize(700, 500);
    grid.set_entries(named(300));
    grid.show();
    QApplication::processEvents();
    QScrollBar* bar = grid.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    for (int value : {0, bar->maximum() / 3, bar->maximum() / 3 + 37, bar->maximum()}) {
        bar->setValue(value);
        QApplication::processEvents();
        QStringList expected;
        for (int i = 0; i < grid.count(); ++i)
            if (grid.visualRect(grid.row_index(i)).intersects(grid.viewport()->rect()))
                expected.push_back(grid.row_index(i).data(ui::kIdRole).toString());
        ASSERT_FALSE(expected.isEmpty()) << value;
        EXPECT_EQ(grid.visible_ids(), expected) << value;
    }
}

// Entries are reached by id: the current one, the selection in grid order, rows found in view and
// far below it, and what is set on a row (an icon, a label) lasting until the next refill only.
TEST(GridWidget, EntriesAreReachedByIdAndRowSettingsLastUntilTheRefill) {
    ui::GameList grid;
    grid.resize(700, 500);
    library::Games games = named(500);
    games.push_back(games[2]);  // a repeated id keeps its first row
    grid.set_entries(games);
    grid.show();
    QApplication::processEvents();
    EXPECT_EQ(grid.row_of(QStringLiteral("id2")), 2);
    EXPECT_EQ(grid.row_of(QStringLiteral("id499")), 499) << "below the viewport";
    EXPECT_EQ(grid.row_of(QStringLiteral("absent")), -1);
    EXPECT_EQ(grid.row_of(QString()), -1);
    EXPECT_EQ(grid.id_at(grid.visualRect(grid.row_index(4)).center()), QStringLiteral("id4"));

    EXPECT_TRUE(grid.select_id(QStringLiteral("id3")));  // made current and selected
    grid.set_selected(QStringLiteral("id7"), true);
    EXPECT_EQ(grid.current_id(), QStringLiteral("id3"));
    EXPECT_EQ(grid.selected_ids(), (QStringList{QStringLiteral("id3"), QStringLiteral("id7")})) << "in grid order";
    EXPECT_TRUE(grid.set_current_id(QStringLiteral("id450"), QItemSelectionModel::NoUpdate));
    EXPECT_EQ(grid.current_id(), QStringLiteral("id450"));
    EXPECT_FALSE(grid.is_selected(QStringLiteral("id450")));
    grid.set_selected(QStringLiteral("id7"), false);
    EXPECT_EQ(grid.selected_ids(), QStringList{QStringLiteral("id3")});
    EXPECT_FALSE(grid.select_id(QStringLiteral("absent")));
    EXPECT_EQ(grid.current_id(), QStringLiteral("id450"));

    QPixmap red(8, 8);
    red.fill(Qt::red);
    EXPECT_TRUE(grid.set_icon(QStringLiteral("id1"), QIcon(red)));
    EXPECT_FALSE(grid.set_icon(QStringLiteral("absent"), QIcon(red)));
    grid.model()->setData(grid.row_index(0), QStringLiteral("Autre"), ui::kLabelRole);
    EXPECT_EQ(grid.row_index(0).data(Qt::DisplayRole).toString(), QStringLiteral("Autre"));
    grid.set_labels_visible(false);
    EXPECT_EQ(grid.row_index(0).data(Qt::DisplayRole).toString(), QString()) << "hidden with the others";
    EXPECT_EQ(grid.row_index(1).data(Qt::DisplayRole).toString(), QString());
    EXPECT_EQ(grid.row_index(0).data(ui::kLabelRole).toString(), QStringLiteral("Autre"));
    grid.set_labels_visible(true);
    EXPECT_EQ(grid.row_index(1).data(Qt::DisplayRole).toString(), QStringLiteral("x\n[Steam]"));
    EXPECT_EQ(grid.row_index(1).data(Qt::DecorationRole).value<QIcon>().pixmap(8, 8).toImage().pixelColor(4, 4),
              QColor(Qt::red));

    grid.set_entries(named(3));
    EXPECT_FALSE(grid.row_index(1).data(Qt::DecorationRole).isValid()) << "a refill forgets the rows' settings";
    EXPECT_EQ(grid.row_index(0).data(Qt::DisplayRole).toString(), QStringLiteral("x\n[Steam]"));
    EXPECT_TRUE(grid.selected_ids().isEmpty());
    EXPECT_TRUE(grid.current_id().isEmpty());
    EXPECT_EQ(grid.row_of(QStringLiteral("id450")), -1);
}

namespace {
// Counts the paints of a widget.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};
}  // namespace

// A batch appended below the viewport only moves the scroll bar: the visible items are not
// painted again. One that follows a visible item is painted.
TEST(GridWidget, ABatchAppendedBelowTheViewportDoesNotRepaintTheVisibleItems) {
    ui::GameList grid;
    grid.resize(700, 500);
    // The entries come into the model in batches, as the fill gives them.
    grid.grid_model()->reset_entries(named(3 * GridController::kLazyBatch + 4, "Zorba"), 0, true);
    const auto add_batch = [&grid](int n) { grid.grid_model()->show_more(static_cast<size_t>(n)); };
    add_batch(GridController::kLazyBatch);  // many more rows than the viewport shows
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    QApplication::processEvents();
    PaintCounter counter;
    grid.viewport()->installEventFilter(&counter);
    for (int batch = 0; batch < 2; ++batch) {
        const int range = grid.verticalScrollBar()->maximum();
        add_batch(GridController::kLazyBatch);
        QTest::qWait(60);  // the layout, and the paint it would ask for
        EXPECT_GT(grid.verticalScrollBar()->maximum(), range);
    }
    EXPECT_EQ(counter.paints, 0);

    // Scrolled to the end, the last item is in view: what follows it is painted.
    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
    QApplication::processEvents();
    counter.paints = 0;
    add_batch(4);
    ORVAN_WAIT_FOR(counter.paints > 0, 2000);
}

namespace {
// A grid of `n` entries whose static icons are solid red squares of the rendered size.
struct RedGrid {
    ui::GameList grid;
    library::Games games;
    GridController ctl{&grid, [] {
                           ui::GridIcons icons;
                           icons.static_icon = [](const library::GameRecord&, int size) {
                               QPixmap pm(size, size);
                               pm.fill(Qt::red);
                               return QIcon(pm);
                           };
                           return icons;
                       }()};
    explicit RedGrid(int n) {
        for (int i = 0; i < n; ++i)
            games.push_back(rec({{"id", "g" + std::to_string(i)}, {"name", "Zorba"}, {"platform", "Steam"}}));
        grid.resize(900, 700);
        ctl.reload_grid(games);
        grid.show();
    }
    void zoom(int px) {  // what the window's zoom does to both
        grid.set_icon_px(px);
        ctl.set_icon_px(px);
    }
    // Width of the red run across the middle of the first item's icon, as painted.
    int painted_icon_width() {
        QApplication::processEvents();
        const QImage img = grid.viewport()->grab().toImage();
        const QRect cell = grid.visualRect(grid.row_index(0));
        const int y = cell.top() + grid.iconSize().height() / 2 + 4;
        int width = 0;
        for (int x = cell.left(); x <= cell.right(); ++x)
            if (img.pixelColor(x, y) == QColor(Qt::red)) ++width;
        return width;
    }
};
}  // namespace

// Icons are rendered once at max(128, icon_px); a zoom past that size must still draw them at the
// new size at once, without a rebuild of the grid.
TEST(GridZoom, IconsFollowTheIconSizeAtOnce) {
    RedGrid g(3);
    EXPECT_EQ(g.painted_icon_width(), 150);
    for (int px : {166, 280, 102, 150}) {
        g.zoom(px);
        EXPECT_EQ(g.painted_icon_width(), px) << px;
        const QIcon icon = g.grid.row_index(0).data(Qt::DecorationRole).value<QIcon>();
        EXPECT_EQ(icon.pixmap(g.grid.iconSize()).size(), g.grid.iconSize()) << px;
    }
}

namespace {
class OptionDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::initStyleOption;
};
}  // namespace

// Under the pointer (and when selected) an item's label keeps the rectangle it had, in every
// theme: a thicker border on hover used to take room from the text, dropping its second line.
TEST(GridHover, TheLabelKeepsItsLayoutInEveryTheme) {
    for (const QString& theme : ui::theme_names()) {
        QWidget window;
        window.setStyleSheet(ui::compose_theme(theme, 16, {}));
        auto* grid = new ui::GameList(&window);
        window.resize(900, 700);
        grid->resize(900, 700);
        GridController ctl(grid, ui::GridIcons{});
        ctl.labels_shown = [] { return true; };
        ctl.reload_grid({rec({{"id", "a"}, {"name", "Zorba"}, {"platform", "Steam"}})});
        window.show();
        QApplication::processEvents();
        OptionDelegate d;
        QStyleOptionViewItem opt;
        opt.initFrom(grid->viewport());
        opt.decorationSize = grid->iconSize();
        opt.decorationPosition = QStyleOptionViewItem::Top;
        opt.displayAlignment = Qt::AlignHCenter | Qt::AlignTop;
        opt.features |= QStyleOptionViewItem::WrapText;
        d.initStyleOption(&opt, grid->model()->index(0, 0));
        opt.rect = grid->visualRect(grid->row_index(0));
        opt.state = QStyle::State_Enabled | QStyle::State_Active;
        const auto text_rect = [&](QStyle::State extra) {
            QStyleOptionViewItem o(opt);
            o.state |= extra;
            return grid->style()->subElementRect(QStyle::SE_ItemViewItemText, &o, grid);
        };
        const QRect plain = text_rect({});
        EXPECT_EQ(text_rect(QStyle::State_MouseOver), plain) << theme.toStdString();
        EXPECT_EQ(text_rect(QStyle::State_Selected), plain) << theme.toStdString();
        EXPECT_EQ(text_rect(QStyle::State_Selected | QStyle::State_MouseOver), plain) << theme.toStdString();
        EXPECT_GE(plain.height(), 2 * QFontMetrics(opt.font).lineSpacing())
            << theme.toStdString() << ": both lines of the label fit";
    }
}

namespace {
// A grid filled from `games`, looked up by id, with labels shown.
struct FilledGrid {
    ui::GameList grid;
    library::Games games;
    GridController ctl{&grid, ui::GridIcons{}};
    explicit FilledGrid(int n) {
        for (int i = 0; i < n; ++i)
            games.push_back(rec({{"id", "g" + std::to_string(i)}, {"name", "Jeu " + std::to_string(i)},
                                 {"platform", i % 2 ? "Steam" : "GOG"}, {"play_count", i}}));
        ctl.lookup = [this](const QString& id) -> library::GamePtr {
            for (auto& g : games)
                if (QString::fromStdString(g->id()) == id) return g;
            return nullptr;
        };
        ctl.labels_shown = [] { return true; };
        grid.resize(900, 700);
    }
    void fill(const library::Games& view) {
        ctl.reload_grid(view);
        while (ctl.filling()) ctl._lazy_fill_batch();
    }
    QStringList ids() const {
        QStringList out;
        for (int i = 0; i < grid.count(); ++i) out.push_back(grid.id_at_row(i));
        return out;
    }
};
}  // namespace

// A refill (a keystroke, a chip) rebuilds the items: they come in the view's order, each id finds
// its own new item, labels, tool tips, font and colour are those of its record, and a selection
// carried over by ids selects the same entries again.
TEST(GridFill, RefillKeepsOrderLabelsLookupsAndSelection) {
    FilledGrid f(300);
    f.fill(f.games);
    ASSERT_EQ(f.grid.count(), 300);
    f.ctl._apply_selection_ids({QStringLiteral("g3"), QStringLiteral("g251"), QStringLiteral("absent")});
    const QSet<QString> selected = f.ctl._get_selected_ids();
    EXPECT_EQ(selected, (QSet<QString>{QStringLiteral("g3"), QStringLiteral("g251")}));

    library::Games view;  // another order, a subset
    for (int i = 299; i >= 0; i -= 7) view.push_back(f.games[static_cast<size_t>(i)]);
    view.push_back(f.games[3]);
    f.fill(view);
    QStringList want;
    for (const auto& g : view) want.push_back(QString::fromStdString(g->id()));
    EXPECT_EQ(f.ids(), want);
    f.ctl._apply_selection_ids(selected);
    EXPECT_EQ(f.ctl._get_selected_ids(), QSet<QString>{QStringLiteral("g3")}) << "g251 left the view";
    for (const auto& g : view) {
        const int row = f.ctl._find_item_by_gid(QString::fromStdString(g->id()));
        ASSERT_GE(row, 0);
        const QModelIndex it = f.grid.row_index(row);
        EXPECT_EQ(it.data(ui::kIdRole).toString().toStdString(), g->id());
        EXPECT_EQ(it.data(Qt::DisplayRole).toString(), GridController::label_for(*g));
        EXPECT_EQ(it.data(ui::kLabelRole).toString(), GridController::label_for(*g));
        EXPECT_EQ(it.data(Qt::ToolTipRole).toString(), GridController::tooltip_for(*g));
        const QFont font = it.data(Qt::FontRole).value<QFont>();
        EXPECT_TRUE(font.bold());
        EXPECT_EQ(font.pointSize(), 12);
        EXPECT_EQ(it.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(0x00, 0xF5, 0xA0));
    }
    EXPECT_EQ(f.ctl._find_item_by_gid(QStringLiteral("g1")), -1) << "an id that left the view has no row";
    EXPECT_EQ(f.ctl._find_item_by_gid(QStringLiteral("g3")), static_cast<int>(view.size()) - 1)
        << "found below the visible rows too";
    // A tool tip follows the record when it changes, and one set on the row wins.
    f.games[3]->data()["play_count"] = 41;
    const QModelIndex it3 = f.grid.row_index(f.ctl._find_item_by_gid(QStringLiteral("g3")));
    EXPECT_TRUE(it3.data(Qt::ToolTipRole).toString().contains(QStringLiteral("Lancements : 41")));
    f.grid.model()->setData(it3, QStringLiteral("propre"), Qt::ToolTipRole);
    EXPECT_EQ(it3.data(Qt::ToolTipRole).toString(), QStringLiteral("propre"));
}

// Every item has the same size, whatever its label: long and short names, one or two lines.
// Both lines of the label fit, and a zoom gives the new size to every item.
TEST(GridFill, ItemsShareOneSizeThatHoldsTheLabel) {
    FilledGrid f(0);
    for (const char* name : {"A", "Un nom de jeu bien plus long que la cellule ne le permet 12", "Halo 3"})
        f.games.push_back(rec({{"id", name}, {"name", name}, {"platform", "Steam"}}));
    f.fill(f.games);
    f.grid.show();
    QApplication::processEvents();
    for (int px : {150, 102, 280}) {
        f.grid.set_icon_px(px);
        QApplication::processEvents();
        const QSize first = f.grid.visualRect(f.grid.row_index(0)).size();
        for (int i = 1; i < f.grid.count(); ++i)
            EXPECT_EQ(f.grid.visualRect(f.grid.row_index(i)).size(), first) << px;
        EXPECT_LE(first.width(), f.grid.gridSize().width()) << px;
        EXPECT_LE(first.height(), f.grid.gridSize().height()) << px;
        EXPECT_GE(first.height(), px + 2 * QFontMetrics(f.grid.row_index(0).data(Qt::FontRole).value<QFont>()).lineSpacing()) << px;
    }
}
