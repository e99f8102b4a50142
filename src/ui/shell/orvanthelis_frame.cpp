// The main window's frame: top bar, side bar with its power panel, footer and shortcuts.
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include "core/logging/log.h"
#include "ui/effects/themes.h"
#include "ui/shell/orvan_application.h"
#include "ui/shell/orvanthelis.h"
#include "ui/view/game_list.h"

namespace orvan::ui {

namespace {

QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QWidget* spacer(QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setFixedWidth(15);
    return w;
}

QFrame* separator(QWidget* parent) {
    auto* f = new QFrame(parent);
    f->setFrameShape(QFrame::VLine);
    f->setFrameShadow(QFrame::Sunken);
    f->setVisible(false);  // shown when the display preferences turn the separators on
    return f;
}

const QString kGreenButton = QStringLiteral(
    "QPushButton{background:#4CAF50;color:white;font-weight:bold;font-size:12px;border:2px solid #45a049;"
    "border-radius:8px;padding:8px;}"
    "QPushButton:hover{background:#45a049;border-color:#3d8b40;}"
    "QPushButton:pressed{background:#3d8b40;border-color:#2e7d32;}"
    "QPushButton:checked{background:#2E7D32;border-color:#1B5E20;}");
const QString kRedButton = QStringLiteral(
    "QPushButton{background:#ff0000;color:white;font-weight:bold;font-size:12px;border:2px solid #cc0000;"
    "border-radius:8px;padding:8px;}"
    "QPushButton:hover{background:#cc0000;border-color:#990000;}"
    "QPushButton:pressed{background:#990000;border-color:#660000;}");

}  // namespace

void OrvanThelis::build_top_bar(QWidget* bar) {
    auto* h = new QHBoxLayout(bar);
    m_top_bar_layout = h;
    // 1. Logo.
    m_logo = new QLabel(QStringLiteral("ORVANTHELIS"), bar);
    m_logo->setObjectName(QStringLiteral("logo"));
    m_logo->setMinimumWidth(140);
    m_logo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    {
        const auto logo = m_ctx.paths.root_dir / "OrvanThelis_Thelis_Logo.png";
        QPixmap pm;
        std::error_code ec;
        if (std::filesystem::exists(logo, ec) && pm.load(QString::fromStdString(logo.string())) && !pm.isNull()) {
            m_logo->setText(QString());
            m_logo->setPixmap(pm);
            m_logo->setScaledContents(true);
            m_logo->setFixedHeight(44);
        }
    }
    h->addWidget(m_logo, 0);
    h->addWidget(spacer(bar));
    // 3. Search.
    m_search = new QLineEdit(bar);
    m_search->setPlaceholderText(QStringLiteral("Rechercher (nom/tags/plateforme)…"));
    connect(m_search, &QLineEdit::textChanged, this,
            guard([this](const QString& t) { apply_filters(!t.isEmpty()); }));
    h->addWidget(m_search, 3);
    h->addWidget(spacer(bar));
    // 5. Profiles.
    m_profile_box = new QComboBox(bar);
    m_profile_box->addItem(QStringLiteral("All"));
    connect(m_profile_box, &QComboBox::currentIndexChanged, this, guard([this](int i) { apply_filters(i != 0); }));
    h->addWidget(m_profile_box, 1);
    h->addWidget(spacer(bar));
    // 7. Scan mode (hidden: it only holds a value).
    m_scan_mode_box = new QComboBox(bar);
    m_scan_mode_box->addItems({QStringLiteral("Normal"), QStringLiteral("Agressif"), QStringLiteral("Ultra")});
    m_scan_mode_box->setVisible(false);
    h->addWidget(m_scan_mode_box, 1);
    h->addWidget(spacer(bar));
    // 9. Sort.
    m_sort_box = new QComboBox(bar);
    for (auto e : view::sort_entries()) m_sort_box->addItem(qs(e));
    connect(m_sort_box, &QComboBox::currentIndexChanged, this, guard([this](int i) { apply_filters(i != 0); }));
    h->addWidget(m_sort_box, 1);
    h->addWidget(spacer(bar));
    // 11. Sort direction.
    try {
        m_btn_sort_dir = new QPushButton(QStringLiteral("↑"), bar);
        m_btn_sort_dir->setToolTip(QStringLiteral("Basculer l'ordre du tri (↑/↓)"));
        connect(m_btn_sort_dir, &QPushButton::clicked, this, guard([this] { toggle_sort_dir(); }));
        h->addWidget(m_btn_sort_dir, 0);
    } catch (const std::exception& e) {
        log::get("ui.shell").warning("Impossible d’ajouter le bouton d’ordre du tri: {}", e.what());
    }
    // 12. HDR.
    try {
        m_btn_hdr = new QPushButton(QStringLiteral("HDR ⏯"), bar);
        m_btn_hdr->setToolTip(
            QStringLiteral("Basculer HDR (Win+Alt+B). Clic droit → paramètres HDR Windows."));
        m_btn_hdr->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(m_btn_hdr, &QPushButton::clicked, this, guard([this] { toggle_hdr(); }));
        connect(m_btn_hdr, &QPushButton::customContextMenuRequested, this,
                guard([this] { open_hdr_settings(); }));
        h->addWidget(m_btn_hdr, 0);
    } catch (const std::exception& e) {
        log::get("ui.shell").warning("Impossible d’ajouter le bouton HDR: {}", e.what());
    }
    h->addWidget(spacer(bar));
    m_separators.push_back(separator(bar));
    h->addWidget(m_separators.back());
    h->addWidget(spacer(bar));
    h->addWidget(spacer(bar));
    // 16. Theme (hidden).
    m_theme_box = new QComboBox(bar);
    fill_theme_box(m_theme_box);
    connect(m_theme_box, &QComboBox::currentTextChanged, this, guard([this](const QString& t) { apply_theme(t); }));
    h->addWidget(m_theme_box, 0);
    h->addWidget(spacer(bar));
    // 18. Parent folder (shown inside a folder).
    m_btn_parent = new QPushButton(QStringLiteral("← Dossier parent"), bar);
    m_btn_parent->setVisible(false);
    h->addWidget(m_btn_parent, 0);
    // 19. Add menu.
    m_btn_add = new QPushButton(QStringLiteral("➕ Ajouter jeux"), bar);
    m_add_menu = new QMenu(this);
    m_add_menu->addAction(QStringLiteral("Scanner plateformes"), this, guard([this] { scan_all(); }));
    m_add_menu->addAction(QStringLiteral("Scan dossier(s)"), this, guard([this] { scan_specific_dirs(); }));
    m_add_menu->addSeparator();
    m_add_menu->addAction(QStringLiteral("Ajouter un jeu manuellement…"), this,
                          guard([this] { not_available_yet(QStringLiteral("L'ajout manuel")); }));
    m_add_menu->addSeparator();
    m_add_menu->addAction(QStringLiteral("Vérifier les chemins…"), this,
                          guard([this] { not_available_yet(QStringLiteral("La vérification des chemins")); }));
    connect(m_btn_add, &QPushButton::clicked, this,
            guard([this] { m_add_menu->popup(m_btn_add->mapToGlobal(m_btn_add->rect().bottomLeft())); }));
    h->addWidget(m_btn_add, 0);
    h->addWidget(spacer(bar));
    m_separators.push_back(separator(bar));
    h->addWidget(m_separators.back());
    h->addWidget(spacer(bar));
    // 23. Web icon.
    m_btn_web_icon = new QPushButton(QStringLiteral("SteamGrid"), bar);
    connect(m_btn_web_icon, &QPushButton::clicked, this,
            guard([this] { not_available_yet(QStringLiteral("L'icône depuis le web")); }));
    h->addWidget(m_btn_web_icon, 0);
    h->addWidget(spacer(bar));
    // 25. Options.
    m_btn_options = new QPushButton(QStringLiteral("⚙️ Options"), bar);
    connect(m_btn_options, &QPushButton::clicked, this, guard([this] { open_options(); }));
    h->addWidget(m_btn_options, 0);
    h->addWidget(spacer(bar));
    h->addStretch(1);
}

void OrvanThelis::build_side_bar(QWidget* side) {
    side->setObjectName(QStringLiteral("sidebar"));
    side->setMinimumWidth(210);
    side->setMaximumWidth(300);
    auto* v = new QVBoxLayout(side);
    v->setContentsMargins(12, 12, 12, 12);
    v->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Filtres"), side);
    QFont f = title->font();
    f.setBold(true);
    f.setPointSize(14);
    title->setFont(f);
    v->addWidget(title);

    // The chips scroll when the window is too low for all of them, so the power panel below
    // always keeps its full size.
    auto* scroll = new QScrollArea(side);
    scroll->setObjectName(QStringLiteral("chip_scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea#chip_scroll, QWidget#chip_column{background:transparent;}"));
    auto* chips = new QWidget(scroll);
    chips->setObjectName(QStringLiteral("chip_column"));
    auto* cv = new QVBoxLayout(chips);
    cv->setContentsMargins(0, 0, 0, 0);
    cv->setSpacing(10);
    m_chip_group = new QButtonGroup(this);
    m_chip_group->setExclusive(true);
    bool first = true;
    for (const auto& chip : view::chip_table()) {
        auto* b = new QPushButton(qs(chip.caption), chips);
        b->setCheckable(true);
        b->setProperty("chip_key", qs(chip.key));
        if (first) b->setChecked(true);
        first = false;
        m_chip_group->addButton(b);
        cv->addWidget(b);
    }
    cv->addStretch(1);
    scroll->setWidget(chips);
    connect(m_chip_group, &QButtonGroup::buttonClicked, this, guard([this](QAbstractButton* b) {
                _on_chip_clicked(b ? b->property("chip_key").toString() : QString());
            }));
    v->addWidget(scroll, 1);

    auto* power = new QVBoxLayout();
    power->setContentsMargins(0, 0, 0, 0);
    power->setSpacing(8);
    m_btn_fullscreen = new QPushButton(QStringLiteral("⤢ Plein écran"), side);
    m_btn_fullscreen->setCheckable(true);
    m_btn_fullscreen->setStyleSheet(kGreenButton);
    connect(m_btn_fullscreen, &QPushButton::clicked, this, guard([this] { toggle_fullscreen(); }));
    m_btn_close = new QPushButton(QStringLiteral("Fermer OrvanThelis ✖"), side);
    m_btn_close->setStyleSheet(kRedButton);
    connect(m_btn_close, &QPushButton::clicked, this, guard([this] { close(); }));
    m_btn_shutdown = new QPushButton(QStringLiteral("Éteindre le PC ⏻"), side);
    m_btn_shutdown->setStyleSheet(kRedButton);
    connect(m_btn_shutdown, &QPushButton::clicked, this, guard([this] { shutdown_pc(); }));
    power->addWidget(m_btn_fullscreen);
    power->addWidget(m_btn_close);
    power->addWidget(m_btn_shutdown);
    v->addLayout(power);
}

void OrvanThelis::build_footer(QWidget* footer) {
    auto* h = new QHBoxLayout(footer);
    h->setContentsMargins(0, 0, 0, 0);
    auto add = [&](const QString& text, auto fn) {
        auto* b = new QPushButton(text, footer);
        connect(b, &QPushButton::clicked, this, guard(fn));
        h->addWidget(b);
        return b;
    };
    add(QStringLiteral("Lancer ▶"), [this] { launch_selected(); });
    add(QStringLiteral("Basculer ★"), [this] { not_available_yet(QStringLiteral("Les favoris")); });
    add(QStringLiteral("Supprimer"), [this] { not_available_yet(QStringLiteral("La suppression")); });
    add(QStringLiteral("Sauvegarder"), [this] { not_available_yet(QStringLiteral("La sauvegarde")); });
    add(QStringLiteral("Restaurer"), [this] { not_available_yet(QStringLiteral("La restauration")); });
    auto* edit = new QPushButton(QStringLiteral("Édition"), footer);
    auto* menu = new QMenu(edit);
    menu->addAction(QStringLiteral("Éditer"), this, guard([this] { not_available_yet(QStringLiteral("L'édition")); }));
    menu->addAction(QStringLiteral("Éditer (sélection)"), this,
                    guard([this] { not_available_yet(QStringLiteral("L'édition")); }));
    connect(edit, &QPushButton::clicked, this,
            guard([edit, menu] { menu->popup(edit->mapToGlobal(edit->rect().bottomLeft())); }));
    h->addWidget(edit);
    m_status = new QLabel(QStringLiteral("Prêt."), footer);
    h->addWidget(m_status, 1);
}

void OrvanThelis::build_shortcuts() {
    auto add = [this](const QString& keys, auto fn, Qt::ShortcutContext ctx = Qt::WindowShortcut) {
        auto* s = new QShortcut(QKeySequence(keys), this);
        s->setContext(ctx);
        connect(s, &QShortcut::activated, this, guard(fn));
    };
    add(QStringLiteral("F11"), [this] { toggle_fullscreen(); });
    add(QStringLiteral("Escape"), [this] { exit_fullscreen(); });
    add(QStringLiteral("Ctrl+Alt+X"), [this] { shutdown_pc(); });
    add(QStringLiteral("Ctrl+="), [this] { if (m_layout) m_layout->adjust_zoom(+1); });
    add(QStringLiteral("Ctrl++"), [this] { if (m_layout) m_layout->adjust_zoom(+1); });
    add(QStringLiteral("Ctrl+-"), [this] { if (m_layout) m_layout->adjust_zoom(-1); });
    add(QStringLiteral("Ctrl+0"), [this] { if (m_layout) m_layout->set_zoom(170); });
    add(QStringLiteral("Return"), [this] { launch_selected(); });
    add(QStringLiteral("F"), [this] { not_available_yet(QStringLiteral("Les favoris")); });
    add(QStringLiteral("Delete"), [this] { not_available_yet(QStringLiteral("La suppression")); });
    add(QStringLiteral("F1"), [this] { not_available_yet(QStringLiteral("L'aide des raccourcis")); });
    add(QStringLiteral("F8"), [this] { not_available_yet(QStringLiteral("La souris manette")); },
        Qt::ApplicationShortcut);
}

}  // namespace orvan::ui
