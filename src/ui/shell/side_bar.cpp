#include "ui/shell/side_bar.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orvan::ui {

namespace {

QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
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

SideBar::SideBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sidebar"));
    setMinimumWidth(210);
    setMaximumWidth(300);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(12, 12, 12, 12);
    v->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Filtres"), this);
    QFont f = title->font();
    f.setBold(true);
    f.setPointSize(14);
    title->setFont(f);
    v->addWidget(title);

    // The chips scroll when the window is too low for all of them, so the power panel below
    // always keeps its full size.
    auto* scroll = new QScrollArea(this);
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
    connect(m_chip_group, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* b) {
        emit chipSelected(b ? b->property("chip_key").toString() : QString());
    });
    v->addWidget(scroll, 1);

    auto* power = new QVBoxLayout();
    power->setContentsMargins(0, 0, 0, 0);
    power->setSpacing(8);
    m_btn_fullscreen = new QPushButton(QStringLiteral("⤢ Plein écran"), this);
    m_btn_fullscreen->setCheckable(true);
    m_btn_fullscreen->setStyleSheet(kGreenButton);
    connect(m_btn_fullscreen, &QPushButton::clicked, this, &SideBar::fullscreenToggled);
    m_btn_close = new QPushButton(QStringLiteral("Fermer OrvanThelis ✖"), this);
    m_btn_close->setStyleSheet(kRedButton);
    connect(m_btn_close, &QPushButton::clicked, this, &SideBar::closeRequested);
    m_btn_shutdown = new QPushButton(QStringLiteral("Éteindre le PC ⏻"), this);
    m_btn_shutdown->setStyleSheet(kRedButton);
    connect(m_btn_shutdown, &QPushButton::clicked, this, &SideBar::shutdownRequested);
    power->addWidget(m_btn_fullscreen);
    power->addWidget(m_btn_close);
    power->addWidget(m_btn_shutdown);
    v->addLayout(power);
}

void SideBar::set_chip_counts(const view::ChipCounts& counts) {
    try {
        const auto& table = view::chip_table();
        for (size_t i = 0; i < table.size(); ++i) {
            QPushButton* b = chip_button(qs(table[i].key));
            if (!b) continue;
            b->setText(qs(view::chip_caption_with_count(b->text().toStdString(), counts.by_chip[i])));
        }
    } catch (...) {
        // the captions stay as they were
    }
}

QPushButton* SideBar::chip_button(const QString& key) const {
    for (QAbstractButton* b : m_chip_group->buttons())
        if (b->property("chip_key").toString() == key) return qobject_cast<QPushButton*>(b);
    return nullptr;
}

void SideBar::select_chip(const QString& key) {
    for (QAbstractButton* b : m_chip_group->buttons())
        b->setChecked(b->property("chip_key").toString() == key);
}

}  // namespace orvan::ui
