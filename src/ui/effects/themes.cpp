#include "ui/effects/themes.h"

#include <QComboBox>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <string>

#include "core/utils/files.h"
#include "ui/variant_numbers.h"

// The style sheets are compiled into the UI library, a static library: the linker keeps their
// registration only when something refers to it.
static void init_effects_resources() {
    Q_INIT_RESOURCE(effects);
}

namespace orvan::ui {

namespace {

QString resource_of(const QString& name) {
    if (name == QStringLiteral("Rouge")) return QStringLiteral(":/effects/themes/rouge.qss");
    if (name == QStringLiteral("Cyber-vert"))
        return QStringLiteral(":/effects/themes/cyber_vert.qss");
    return QStringLiteral(":/effects/themes/thelis.qss");
}

QString read_resource(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    QString text = QString::fromUtf8(f.readAll());
    while (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    return text;
}

// The colours the rules every theme shares are drawn in.
struct ThemeColours {
    const char* text;    // text of pop-ups, tool tips and dialog lists
    const char* accent;  // "r,g,b" of the theme's accent
    const char* panel;   // opaque background of pop-ups and tool tips
};

ThemeColours colours_of(const QString& name) {
    if (name == QStringLiteral("Rouge")) return {"#FFD6D6", "255,59,59", "rgb(12,8,12)"};
    if (name == QStringLiteral("Cyber-vert")) return {"#E6FFE6", "119,255,119", "rgb(4,16,4)"};
    return {"#E6FFF2", "0,245,160", "rgb(4,16,12)"};
}

// Rules that complete each theme: the pop-up of a combo box (a list under the box, its frame
// in the theme: the menu-like pop-up stood out in white bands), tool tips, scroll bars, the
// lists and headers of dialogs, a readable selected grid label, and grid items whose border is as wide in every state, so that neither
// the pointer nor the selection moves a label. Pop-ups and tool tips are top-level windows with
// nothing behind them to blend with: they are opaque.
QString completion_rules(const QString& name) {
    const ThemeColours c = colours_of(name);
    QString rules = QStringLiteral(R"(
QComboBox QAbstractItemView {
    background: PANEL;
    color: TEXT;
    border: 1px solid rgba(ACCENT,0.55);
    outline: 0;
    selection-background-color: rgba(ACCENT,0.28);
    selection-color: #FFFFFF;
}
QComboBox QAbstractItemView::item {
    min-height: 28px;
    padding: 6px 10px;
}
QComboBox {
    combobox-popup: 0;
}
QComboBox QFrame {
    background: PANEL;
    border: none;
}
QToolTip {
    color: TEXT;
    background-color: PANEL;
    border: 1px solid rgba(ACCENT,0.7);
    border-radius: 6px;
    padding: 6px 8px;
    font-size: 15px;
    font-weight: 600;
}
QScrollBar:vertical {
    background: rgba(0,0,0,70);
    width: 12px;
    margin: 2px;
    border-radius: 5px;
}
QScrollBar:horizontal {
    background: rgba(0,0,0,70);
    height: 12px;
    margin: 2px;
    border-radius: 5px;
}
QScrollBar::handle {
    background: rgba(ACCENT,0.45);
    border-radius: 4px;
    min-height: 32px;
    min-width: 32px;
}
QScrollBar::handle:hover {
    background: rgba(ACCENT,0.75);
}
QScrollBar::add-line, QScrollBar::sub-line {
    width: 0px;
    height: 0px;
}
QScrollBar::add-page, QScrollBar::sub-page {
    background: none;
}
QDialog QAbstractItemView, QDialog QLineEdit, QDialog QTextEdit, QDialog QPlainTextEdit {
    background: rgba(0,0,0,110);
    color: TEXT;
    selection-background-color: rgba(ACCENT,0.35);
    selection-color: #FFFFFF;
}
QHeaderView::section {
    background: PANEL;
    color: TEXT;
    border: none;
    border-bottom: 1px solid rgba(ACCENT,0.4);
    padding: 4px 8px;
}
QListWidget::item, orvan--ui--GameList::item {
    border: 2px solid transparent;
}
QListWidget::item:selected, orvan--ui--GameList::item:selected {
    border-width: 2px;
    color: #FFFFFF;
})");
    rules.replace(QStringLiteral("PANEL"), QLatin1String(c.panel));
    rules.replace(QStringLiteral("TEXT"), QLatin1String(c.text));
    rules.replace(QStringLiteral("ACCENT"), QLatin1String(c.accent));
    return rules;
}

}  // namespace

const QStringList& theme_names() {
    static const QStringList names{QStringLiteral("Thelis"), QStringLiteral("Rouge"),
                                   QStringLiteral("Cyber-vert")};
    return names;
}

QString theme_style_sheet(const QString& name) {
    static const QHash<QString, QString> sheets = [] {
        init_effects_resources();
        QHash<QString, QString> h;
        for (const QString& n : theme_names())
            h.insert(n, read_resource(resource_of(n)) + completion_rules(n));
        return h;
    }();
    const auto it = sheets.constFind(name);
    return it != sheets.constEnd() ? *it : sheets.value(QStringLiteral("Thelis"));
}

const QStringList& theme_override_files() {
    static const QStringList files{QStringLiteral("theme_thelis_overrides.qss"),
                                   QStringLiteral("theme_overrides.qss"),
                                   QStringLiteral("theme_rouge_overrides.qss")};
    return files;
}

QString grid_rules_from(const QString& text) {
    // The grid's class (orvan::ui::GameList) as a style sheet names it.
    static const QString grid = QStringLiteral("orvan--ui--GameList");
    static const QRegularExpression comments(QStringLiteral(R"(/\*.*?\*/)"),
                                             QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression rule(QStringLiteral(R"(([^{}]+)\{([^{}]*)\})"));
    static const QRegularExpression list_widget(QStringLiteral(R"(\bQListWidget\b)"));
    QString plain = text;
    plain.remove(comments);
    QString out;
    for (auto it = rule.globalMatch(plain); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QStringList selectors;
        for (QString selector : m.captured(1).split(QLatin1Char(','))) {
            if (!selector.contains(list_widget)) continue;
            selectors << selector.replace(list_widget, grid).trimmed();
        }
        if (!selectors.isEmpty())
            out += QLatin1Char('\n') + selectors.join(QStringLiteral(", ")) + QStringLiteral(" {") + m.captured(2) +
                   QLatin1Char('}');
    }
    return out;
}

QString compose_theme(const QString& name, int base_font_px,
                      const std::filesystem::path& root_dir) {
    QString sheet = theme_style_sheet(name);
    sheet += QStringLiteral("\nQWidget{font-size:%1px;}").arg(base_font_px);
    for (const QString& file : theme_override_files()) {
        const std::filesystem::path p = root_dir / file.toStdString();
        std::error_code ec;
        if (!std::filesystem::is_regular_file(p, ec)) continue;
        std::string text;
        if (!files::read_all(p, text)) continue;
        const QString file_text = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        sheet += QLatin1Char('\n');
        sheet += file_text;
        // Written for the grid as a list widget: the grid gets them too, in the same place.
        sheet += grid_rules_from(file_text);
    }
    return sheet;
}

void apply_theme(QWidget* window, const QString& name, int base_font_px,
                 const std::filesystem::path& root_dir, const QString& extra_rules) {
    if (!window) return;
    const QString sheet = compose_theme(name, base_font_px, root_dir) + extra_rules;
    // Setting a style sheet re-polishes every widget of the window; the same text again would
    // change nothing on screen.
    if (window->styleSheet() != sheet) window->setStyleSheet(sheet);
}

void fill_theme_box(QComboBox* box) {
    if (!box) return;
    const QSignalBlocker block(box);
    box->clear();
    box->addItems(theme_names());
    box->setCurrentText(QStringLiteral("Thelis"));
    box->setVisible(false);
}

int brightness_overlay_alpha(const QVariant& value) {
    double v = variant_is_number(value) ? value.toDouble() : 0;
    if (std::isnan(v)) v = 0;
    const int whole = static_cast<int>(std::clamp(std::trunc(v), 0.0, 100.0));
    return 2 * whole;
}

QString brightness_style_sheet(int alpha) {
    return QStringLiteral("background-color: rgba(255,255,255,%1);").arg(alpha);
}

namespace {

// Stacks `overlay` directly under `grid`, or under the child of `window` that holds the grid;
// at the bottom of the window's children when the grid is not inside the window.
void stack_under_grid(QWidget* window, QWidget* overlay, QWidget* grid) {
    QWidget* anchor = grid;
    while (anchor && anchor->parentWidget() != window) anchor = anchor->parentWidget();
    if (anchor && anchor != overlay)
        overlay->stackUnder(anchor);
    else
        overlay->lower();
}

QWidget* make_overlay(QWidget* window, QWidget* grid, int alpha) {
    auto* overlay = new QWidget(window);
    overlay->setObjectName(QStringLiteral("bg_light"));
    overlay->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    overlay->setAttribute(Qt::WA_StyledBackground, true);
    overlay->setGeometry(window->rect());
    overlay->setStyleSheet(brightness_style_sheet(alpha));
    stack_under_grid(window, overlay, grid);
    overlay->show();
    return overlay;
}

}  // namespace

QWidget* create_brightness_overlay(QWidget* window, QWidget* grid, QWidget* background) {
    if (!window) return nullptr;
    QWidget* overlay = make_overlay(window, grid, 0);
    if (background && background->parentWidget() == window) {
        // Right above the picture, under every control: only the picture is lightened.
        overlay->lower();
        background->lower();
    }
    return overlay;
}

void set_brightness_alpha(QWidget* window, QWidget* grid, QPointer<QWidget>& bg_light,
                          const QVariant& value) {
    const int alpha = brightness_overlay_alpha(value);
    if (bg_light) {
        bg_light->setStyleSheet(brightness_style_sheet(alpha));
        return;
    }
    if (!window) return;
    bg_light = make_overlay(window, grid, alpha);
}

}  // namespace orvan::ui
