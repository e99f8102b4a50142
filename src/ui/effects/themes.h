#pragma once
// The three colour themes of the main window (one style sheet each, with the interface's font
// size and the user's override files after it) and the background brightness overlay.
// UI thread only.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <filesystem>

class QComboBox;
class QWidget;

namespace orvan::ui {

// The theme names in selector order: "Thelis", "Rouge", "Cyber-vert".
const QStringList& theme_names();
// The theme's style sheet; that of "Thelis" for a name that is not a theme.
QString theme_style_sheet(const QString& name);
// Override files read from the program folder after every theme, in this order.
const QStringList& theme_override_files();

// The rules of `text` whose selectors name QListWidget, repeated for the grid (a list view of
// its own class): the look override files give the grid as a list widget reaches it.
QString grid_rules_from(const QString& text);
// The whole text `apply_theme` sets: the theme, a line break and QWidget{font-size:Npx;}, then a
// line break and the text of each override file found in `root_dir` (with its grid rules).
QString compose_theme(const QString& name, int base_font_px, const std::filesystem::path& root_dir);
// Replaces the window's style sheet (the rules of any previous theme included) with
// `compose_theme` followed by `extra_rules`; left alone when it already is that text.
void apply_theme(QWidget* window, const QString& name, int base_font_px,
                 const std::filesystem::path& root_dir, const QString& extra_rules = {});

// Fills the hidden theme selector: the theme names, "Thelis" selected, not shown.
void fill_theme_box(QComboBox* box);

// The overlay alpha for a brightness preference: the value as a whole number clamped to
// 0..100 (0 when it is not a number), doubled.
int brightness_overlay_alpha(const QVariant& value);
QString brightness_style_sheet(int alpha);
// The overlay: a mouse-transparent child of `window` covering it, fully transparent, stacked
// directly above `background` (the window's picture) when given, so that it lies under every
// control; otherwise directly under `grid` (at the bottom of the window's children when that
// is not possible). A window that lowers its picture again keeps the overlay right above it.
QWidget* create_brightness_overlay(QWidget* window, QWidget* grid, QWidget* background = nullptr);
// Sets the overlay's strength; makes a new overlay when `bg_light` no longer exists.
void set_brightness_alpha(QWidget* window, QWidget* grid, QPointer<QWidget>& bg_light,
                          const QVariant& value);

}  // namespace orvan::ui
