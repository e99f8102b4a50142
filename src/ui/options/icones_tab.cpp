/*
 * Edits three preferences, the minimum upscale height and sharpening under `media` and the Hamming
 * limit under `icons`, and can start a web icon de-duplication with them. The values travel two
 * ways: load_from_prefs and apply_to_prefs move them between the widgets and a Json object the
 * caller owns, while apply_live hands them straight to the running services. The de-duplication
 * goes through apply_live first and needs a host function, without which its button stays hidden.
 */
#include "ui/options/icones_tab.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>
#include <optional>
#include <stdexcept>

#include "core/discovery/providers.h"
#include "services/maintenance/cache_maintenance.h"
#include "services/media/enhance.h"
#include "ui/prompts.h"
#include "ui/shell/orvan_application.h"

namespace orvan::ui {

using json::Json;

namespace {

QLabel* bold_label(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// The entry `key` of `prefs` as a mapping: null when absent, an error when it is something else.
const Json* mapping_or_null(const Json& prefs, const char* key) {
    // A missing key gives null, which number_of accepts and answers with no value, so the caller's
    // default applies without a separate test.
    auto it = prefs.find(key);
    if (it == prefs.end()) return nullptr;
    if (!it->is_object()) throw std::runtime_error(std::string("« ") + key + " » n'est pas un objet");
    return &*it;
}

Json& mapping_for_write(Json& prefs, const char* key) {
    // operator[] inserts a null entry for a missing key, and the next line turns it into an empty
    // object. An existing entry of another type is refused, not overwritten.
    Json& entry = prefs[key];
    if (entry.is_null()) entry = Json::object();
    if (!entry.is_object()) throw std::runtime_error(std::string("« ") + key + " » n'est pas un objet");
    return entry;
}

// A whole number of a mapping (a boolean or a float counts as Python's int() of it).
std::optional<long long> number_of(const Json* m, const char* key) {
    if (!m) return std::nullopt;
    auto it = m->find(key);
    if (it == m->end()) return std::nullopt;
    if (it->is_number_integer() || it->is_boolean()) return it->get<long long>();
    // The cast drops the fraction toward zero: 4.9 becomes 4.
    if (it->is_number_float()) return static_cast<long long>(it->get<double>());
    throw std::runtime_error(std::string("valeur invalide pour ") + key);
}

int clamped(long long v, const QSpinBox* spin) {
    // Clamped as long long before the narrowing. With the range 0 to 16, 4294967300 gives 16,
    // whereas a cast to a 32-bit int first would have wrapped it to 4.
    return static_cast<int>(std::clamp<long long>(v, spin->minimum(), spin->maximum()));
}

}  // namespace

IconesTab::IconesTab(QWidget* parent) : QWidget(parent) {
    auto* form = new QFormLayout(this);
    form->setLabelAlignment(Qt::AlignLeft);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    form->addRow(bold_label(QStringLiteral("Amélioration d'image"), this));
    m_min_height = new QSpinBox(this);
    m_min_height->setRange(64, 2048);
    m_min_height->setSingleStep(32);
    m_min_height->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    form->addRow(QStringLiteral("Hauteur minimale d'upscale (px) :"), m_min_height);
    m_sharpen = new QCheckBox(QStringLiteral("Netteté (Unsharp Mask)"), this);
    form->addRow(m_sharpen);

    form->addRow(bold_label(QStringLiteral("Dédoublonnage visuel (icônes web)"), this));
    auto* hint = new QLabel(QStringLiteral("Seuil aHash (distance de Hamming) — 0 = strict, 16 = très permissif"), this);
    hint->setWordWrap(true);
    form->addRow(hint);
    m_hamming = new QSpinBox(this);
    m_hamming->setRange(0, 16);
    // The same number as the default in load_from_prefs, so a load that throws before reaching
    // `icons` still leaves 4 here.
    m_hamming->setValue(4);
    form->addRow(m_hamming);

    m_apply = new QPushButton(QStringLiteral("Appliquer maintenant (sans fermer)"), this);
    form->addRow(m_apply);
    m_dedup = new QPushButton(QStringLiteral("Dédoublonner les icônes Web…"), this);
    m_dedup->hide();  // until there is a place to run it
    form->addRow(m_dedup);
    connect(m_apply, &QPushButton::clicked, this, guard([this] { apply_live(); }));
    connect(m_dedup, &QPushButton::clicked, this, guard([this] { deduplicate_web_icons(); }));
}

void IconesTab::load_from_prefs(const Json& prefs) {
    const Json* media = mapping_or_null(prefs, "media");
    // A missing mapping or key gives 900. A stored 5000 shows as 2048 and a stored 10 as 64.
    m_min_height->setValue(clamped(number_of(media, "min_upscale_height").value_or(900), m_min_height));
    bool sharpen = true;
    if (media) {
        auto it = media->find("sharpen");
        if (it != media->end()) sharpen = discovery::json_truthy(*it);
    }
    m_sharpen->setChecked(sharpen);
    const Json* icons = mapping_or_null(prefs, "icons");
    m_hamming->setValue(clamped(number_of(icons, "hamming_max").value_or(4), m_hamming));
}

void IconesTab::apply_to_prefs(Json& prefs) const {
    // `media` is written before `icons` is checked, so a throw at `icons` leaves the two `media`
    // values already updated in `prefs`.
    Json& media = mapping_for_write(prefs, "media");
    media["min_upscale_height"] = m_min_height->value();
    media["sharpen"] = m_sharpen->isChecked();
    Json& icons = mapping_for_write(prefs, "icons");
    icons["hamming_max"] = m_hamming->value();
}

void IconesTab::apply_live() {
    // Two separate blocks, so that a failure in the picture quality does not keep the
    // de-duplication limit from being set.
    try {
        services::set_media_quality(m_min_height->value(), m_sharpen->isChecked());
    } catch (...) {
    }
    try {
        services::maintenance::set_dedup_hamming_max(Json(m_hamming->value()));
    } catch (...) {
    }
}

void IconesTab::set_maintenance_host(std::function<MaintenanceHost()> host) {
    // The function is kept, not its result: a fresh host is asked for at the start of each run.
    m_maintenance_host = std::move(host);
    m_dedup->setVisible(static_cast<bool>(m_maintenance_host));
}

void IconesTab::deduplicate_web_icons() {
    if (!m_maintenance_host) return;
    // Brings the shared limit in line with the spin box before the run, which also receives that
    // limit as an argument.
    apply_live();
    const MaintenanceHost host = m_maintenance_host();
    Prompts* prompts = host.prompts;
    const QString title = QStringLiteral("Icônes Web");
    m_dedup->setEnabled(false);  // one run at a time
    try {
        // The `ui::` is required: inside the class the plain name finds this member, which takes
        // no arguments.
        ui::deduplicate_web_icons(host, true, m_hamming->value(),
                                  [this, prompts, title](const services::maintenance::DedupResult& r) {
                                      m_dedup->setEnabled(true);
                                      prompts->information(
                                          this, title,
                                          QStringLiteral("Dédoublonnage visuel terminé.\nSupprimés: %1\nEspace libéré: %2 Mo")
                                              .arg(r.removed)
                                              .arg(r.freed_mb, 0, 'f', 2));
                                  });
    } catch (const std::exception& e) {
        // When starting the run throws, the callback above has not been reached, so the button is
        // enabled here.
        m_dedup->setEnabled(true);
        prompts->information(this, title, QStringLiteral("Le dédoublonnage a échoué : ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace orvan::ui
