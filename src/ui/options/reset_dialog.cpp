/*
 * Asks for a reset level and a typed confirmation word, then hands the work to the reset functions
 * of `options` and reports their result in a message box. The radio buttons are the sole record of
 * the chosen level, which is read back when OK is pressed. Exporting is a separate step that
 * leaves the dialog open, so it can be done before the reset.
 */
#include "ui/options/reset_dialog.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "services/media/media_files.h"
#include "ui/prompts.h"
#include "ui/shell/orvan_application.h"

namespace orvan::ui {

using options::ResetLevel;

ResetDialog::ResetDialog(paths::AppPaths paths, Prompts& prompts, QWidget* parent)
    : QDialog(parent), m_paths(std::move(paths)), m_prompts(prompts) {
    setWindowTitle(QStringLiteral("Réinitialiser OrvanThelis"));
    setModal(true);
    resize(520, 380);
    auto* v = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Niveau de réinitialisation"), this);
    auto* gv = new QVBoxLayout(group);
    m_ui = new QRadioButton(QStringLiteral("Réinit UI (mise en page/affichage/thème uniquement)"), group);
    m_soft = new QRadioButton(QStringLiteral("Réinit souple (UI + cache + préférences)"), group);
    m_factory = new QRadioButton(QStringLiteral("Réinit usine (TOUT : config + cache + base locale)"), group);
    // The interface-only level is preselected, so a wider reset takes a deliberate choice.
    m_ui->setChecked(true);
    // Qt makes radio buttons with the same parent exclusive; level() relies on at most one being
    // checked.
    for (QRadioButton* r : {m_ui, m_soft, m_factory}) gv->addWidget(r);
    v->addWidget(group);
    m_export = new QPushButton(QStringLiteral("Exporter la configuration (JSON)…"), this);
    v->addWidget(m_export);
    v->addWidget(new QLabel(QStringLiteral("Tapez CONFIRMER pour valider :"), this));
    m_confirm = new QLineEdit(this);
    v->addWidget(m_confirm);
    v->addStretch(1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    v->addWidget(buttons);
    connect(m_export, &QPushButton::clicked, this, guard([this] { export_config(); }));
    connect(buttons, &QDialogButtonBox::accepted, this, guard([this] { accept(); }));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QRadioButton* ResetDialog::level_radio(ResetLevel level) const {
    switch (level) {
        case ResetLevel::Ui: return m_ui;
        case ResetLevel::Soft: return m_soft;
        case ResetLevel::Factory: return m_factory;
    }
    // Reached just for a value outside the enumerators, so callers still get a valid button.
    return m_ui;
}

// Tests the two wider levels and treats anything else as Ui, the narrowest one.
ResetLevel ResetDialog::level() const {
    if (m_factory->isChecked()) return ResetLevel::Factory;
    if (m_soft->isChecked()) return ResetLevel::Soft;
    return ResetLevel::Ui;
}

void ResetDialog::export_config() {
    const auto target = m_prompts.save_file(this, QStringLiteral("Exporter la configuration"),
                                            services::to_qpath(m_paths.data_dir / "prefs_export.json"),
                                            QStringLiteral("JSON (*.json)"));
    // No value and an empty path both end the export silently, with nothing written.
    if (!target || target->isEmpty()) return;
    const auto r = options::export_prefs(m_paths, services::from_qpath(*target));
    if (r.ok)
        m_prompts.information(this, app_title(), QStringLiteral("Export effectué."));
    else
        m_prompts.warning(this, app_title(), QStringLiteral("Export impossible : ") + QString::fromStdString(r.error));
}

void ResetDialog::accept() {
    // This check has to come before reset_program. Returning without calling the base accept()
    // keeps the dialog open with the typed text and chosen level intact.
    if (!options::is_reset_confirmation(m_confirm->text().toStdString())) {
        m_prompts.warning(this, app_title(), QStringLiteral("Veuillez taper CONFIRMER pour valider."));
        return;
    }
    const auto r = options::reset_program(m_paths, level());
    if (r.ok)
        m_prompts.information(this, app_title(), QStringLiteral("Réinitialisation effectuée. Relancez l’application."));
    else
        m_prompts.warning(this, app_title(), QStringLiteral("Erreur de réinitialisation : ") + QString::fromStdString(r.error));
    // The qualified call is needed, as a plain accept() would call this override again. Both
    // outcomes above reach it, so an accepted dialog means the reset was attempted, not that it
    // succeeded.
    QDialog::accept();
}

}  // namespace orvan::ui
