#include "ui/view/properties_dialog.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/logging/log.h"
#include "core/view/properties.h"
#include "platform/os.h"
#include "ui/off_ui_thread.h"
#include "ui/prompts.h"

namespace orvan::ui {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

PropertiesDialog::PropertiesDialog(const library::GameRecord& game, QWidget* parent)
    : QDialog(parent), m_game(std::make_shared<library::GameRecord>(game)) {
    setWindowTitle(qs(view::properties_title(game)));
    setModal(true);
    auto* v = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    for (const auto& [label, value] : view::properties_rows(game)) {
        auto* l = new QLabel(qs(value), this);
        l->setTextFormat(Qt::PlainText);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        l->setWordWrap(true);
        form->addRow(qs(label), l);
    }
    v->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    auto* open = buttons->addButton(QStringLiteral("Ouvrir le dossier"), QDialogButtonBox::ActionRole);
    auto* copy = buttons->addButton(QStringLiteral("Copier la commande"), QDialogButtonBox::ActionRole);
    open->setObjectName(QStringLiteral("open_folder"));
    copy->setObjectName(QStringLiteral("copy_command"));
    connect(open, &QPushButton::clicked, this, &PropertiesDialog::open_folder);
    connect(copy, &QPushButton::clicked, this, &PropertiesDialog::copy_command);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);
}

void PropertiesDialog::open_folder() {
    const auto folder = view::properties_folder(*m_game);
    if (!folder) return;
    // The opener's verdict is awaited a few seconds at most: off the UI thread, result ignored.
    run_off_ui_thread(
        this, [f = *folder] { return platform::os().open_folder(f); }, [](const platform::OpResult&) {});
}

void PropertiesDialog::copy_command() {
    const std::string text = view::properties_command_text(*m_game);
    if (platform::os().set_clipboard_text(text).ok) return;
    if (QClipboard* cb = QGuiApplication::clipboard()) cb->setText(qs(text));
}

void show_properties(QWidget* parent, Prompts& prompts, const library::GamePtr& game,
                     const std::function<void(PropertiesDialog&)>& run) {
    if (!game || game->is_folder()) {
        prompts.information(parent, app_title(), QString::fromUtf8(view::kPropertiesNeedGame));
        return;
    }
    try {
        PropertiesDialog dlg(*game, parent);
        if (run)
            run(dlg);
        else
            dlg.exec();
    } catch (const std::exception& e) {
        log::get("ui.view").exception("Impossible d’ouvrir Propriétés");
        prompts.critical(parent, app_title(), QStringLiteral("Impossible d’ouvrir Propriétés :\n") + QString::fromUtf8(e.what()));
    }
}

}  // namespace orvan::ui
