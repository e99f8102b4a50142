#include "ui/shell/shortcuts_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvan::ui {

namespace {

struct Row {
    const char* key;
    const char* text;
};

// The texts carry their typographic spaces and hyphens: U+00A0 before a colon, U+2011 in
// "multi‑sélection" and "Double‑clic".
constexpr Row kKeys[] = {
    {"F11", "Basculer plein écran / fenêtre"},
    {"Échap", "Quitter le plein écran"},
    {"Entrée", "Lancer l’élément sélectionné"},
    {"F", "Ajouter / retirer des favoris"},
    {"Suppr", "Supprimer l’élément sélectionné"},
    {"Ctrl + + / =", "Zoom avant sur la grille"},
    {"Ctrl + -", "Zoom arrière"},
    {"Ctrl + 0", "Réinitialiser le zoom"},
    {"Ctrl + Alt + X", "Éteindre le PC"},
};
constexpr Row kMouse[] = {
    {"Clic gauche", "Sélectionner un élément (Ctrl pour multi\u2011sélection)."},
    {"Double\u2011clic", "Lancer l’élément sélectionné / Ouvrir le dossier."},
    {"Clic droit", "Ouvrir le menu contextuel sans changer la sélection."},
    {"Clic droit sur un jeu", "Définir une icône\u00a0: choisir « Icône depuis SteamGridDB… »."},
    {"Clic droit sur « HDR ⏯ »", "Ouvrir la page Paramètres HDR de Windows."},
    {"Molette", "Défiler la grille / liste."},
    {"SteamGridDB (dans la fenêtre)", "Clic droit sur une image → l’icône est ajoutée au jeu sélectionné."},
};

// Descriptions stay on one line and the window takes the width they need: wrapped labels in a
// grid get clipped at large interface scales.
template <size_t N>
QGridLayout* grid_of(const Row (&rows)[N], int vspacing, QWidget* parent) {
    auto* g = new QGridLayout();
    g->setHorizontalSpacing(12);
    g->setVerticalSpacing(vspacing);
    int r = 0;
    for (const Row& row : rows) {
        auto* key = new QLabel(QStringLiteral("<b>%1</b>").arg(QString::fromUtf8(row.key).toHtmlEscaped()), parent);
        auto* text = new QLabel(QString::fromUtf8(row.text), parent);
        text->setTextFormat(Qt::PlainText);
        g->addWidget(key, r, 0, Qt::AlignTop | Qt::AlignLeft);
        g->addWidget(text, r, 1, Qt::AlignTop);
        ++r;
    }
    g->setColumnStretch(1, 1);
    return g;
}

}  // namespace

ShortcutsDialog::ShortcutsDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Raccourcis clavier"));
    setWindowFlag(Qt::Tool, true);
    setModal(false);
    auto* v = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("<h2 style='margin:0'>Raccourcis clavier</h2>"), this);
    title->setTextFormat(Qt::RichText);
    v->addWidget(title);
    auto* tip = new QLabel(QStringLiteral("Astuce\u00a0: appuyez sur F1 pour rouvrir rapidement cette fenêtre."), this);
    tip->setStyleSheet(QStringLiteral("font-size:12px; color: rgba(255,255,255,0.8);"));
    tip->setWordWrap(true);
    v->addWidget(tip);
    v->addLayout(grid_of(kKeys, 8, this));
    auto* mouse = new QLabel(QStringLiteral("<h3 style='margin:0'>🖱️ Souris</h3>"), this);
    mouse->setTextFormat(Qt::RichText);
    v->addWidget(mouse);
    v->addLayout(grid_of(kMouse, 6, this));
    v->addStretch(1);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Fermer"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    row->addWidget(close);
    v->addLayout(row);
    // 520 × 460, or what the texts need at the interface's scale.
    const QSize need = sizeHint();
    resize(std::max(520, need.width()), std::max(460, need.height()));
}

}  // namespace orvan::ui
