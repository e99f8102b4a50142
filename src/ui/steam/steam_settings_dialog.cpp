#include "ui/steam/steam_settings_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFont>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/logging/log.h"
#include "core/steam/steam_api_config.h"
#include "core/steam/steam_api_service.h"
#include "platform/os.h"
#include "ui/prompts.h"
#include "ui/shell/orvan_application.h"
#include "ui/off_ui_thread.h"
#include "ui/steam/steam_workers.h"

namespace orvan::ui {

namespace {

const log::Logger& logger() {
    static const log::Logger lg = log::get("steam_settings");
    return lg;
}

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

const QString kDownloadText = QStringLiteral("Télécharger les icônes Steam");
const QString kDownloadLabel = QStringLiteral("Téléchargement des icônes Steam...");

// A help box with the buttons "Ouvrir le lien" and "Fermer"; true for "Ouvrir le lien".
bool ask_open_link(Prompts& prompts, QWidget* parent, const QString& title, const QString& text) {
    return prompts.choice(parent, title, text, {QStringLiteral("Ouvrir le lien"), QStringLiteral("Fermer")}) == 0;
}

// The result box of a finished (or stopped) download.
QString download_summary(const steam::IconsDownloadResult& r) {
    QString text = r.cancelled ? QStringLiteral("Téléchargement annulé !")
                               : QStringLiteral("Téléchargement terminé !");
    text += QStringLiteral("\n\n✅ %1 icônes téléchargées").arg(r.downloaded);
    text += QStringLiteral("\n⏭️ %1 icônes déjà présentes").arg(r.skipped);
    text += QStringLiteral("\n❌ %1 échecs").arg(r.failed);
    if (!r.errors.empty()) {
        text += QStringLiteral("\n\nErreurs :");
        const size_t shown = std::min<size_t>(r.errors.size(), 5);
        for (size_t i = 0; i < shown; ++i) text += QLatin1Char('\n') + qs(r.errors[i]);
        if (r.errors.size() > 5)
            text += QStringLiteral("\n... et %1 autres erreurs").arg(r.errors.size() - 5);
    }
    return text;
}

}  // namespace

// ---- progress window ----------------------------------------------------------------------

SteamDownloadProgress::SteamDownloadProgress(QWidget* parent) : QDialog(parent) {
    setWindowTitle(kDownloadLabel);
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(360);
    auto* layout = new QVBoxLayout(this);
    m_label = new QLabel(kDownloadLabel, this);
    m_label->setWordWrap(true);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_cancel = new QPushButton(QStringLiteral("Annuler"), this);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(m_cancel);
    layout->addWidget(m_label);
    layout->addWidget(m_bar);
    layout->addLayout(row);
    connect(m_cancel, &QPushButton::clicked, this, guard([this] { reject(); }));
}

void SteamDownloadProgress::set_value(int value) {
    m_bar->setValue(value);
}

void SteamDownloadProgress::set_label(const QString& text) {
    if (!m_cancel_requested) m_label->setText(text);
}

int SteamDownloadProgress::value() const {
    return m_bar->value();
}

QString SteamDownloadProgress::label_text() const {
    return m_label->text();
}

void SteamDownloadProgress::reject() {
    // The window stays up until the download has really stopped.
    if (m_finished || m_cancel_requested) return;
    m_cancel_requested = true;
    m_cancel->setEnabled(false);
    m_label->setText(QStringLiteral("Annulation après le jeu en cours..."));
    emit cancelRequested();
}

void SteamDownloadProgress::closeEvent(QCloseEvent* event) {
    if (m_finished) {
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
    reject();
}

void SteamDownloadProgress::finish() {
    m_finished = true;
    QDialog::done(QDialog::Accepted);
}

// ---- settings dialog ----------------------------------------------------------------------

SteamSettingsDialog::SteamSettingsDialog(Prompts& prompts, QWidget* parent,
                                         SteamDialogServices services)
    : QDialog(parent),
      m_prompts(prompts),
      m_config(services.config ? *services.config : steam::get_steam_config()),
      m_service(services.service ? *services.service : steam::get_steam_service()) {
    setWindowTitle(QStringLiteral("Configuration Steam API"));
    setModal(true);
    resize(500, 400);
    build();
    load_current_config();
}

SteamSettingsDialog::~SteamSettingsDialog() {
    // A worker still running is cut off from the dialog and deletes itself when it ends.
    if (m_download_thread) {
        m_download_thread->disconnect(this);
        m_download_thread->request_cancel();
        m_download_thread->wait(1000);
    }
    if (m_test_thread) {
        m_test_thread->disconnect(this);
        m_test_thread->wait(1000);
    }
}

void SteamSettingsDialog::build() {
    auto* layout = new QVBoxLayout(this);

    auto* title = new QLabel(QStringLiteral("Configuration Steam API"), this);
    QFont font = title->font();
    font.setPointSize(16);
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);

    auto* description = new QLabel(
        QStringLiteral("Configurez votre clé API Steam pour accéder à votre bibliothèque "
                       "complète en ligne.\nCela vous permettra de voir tous vos jeux Steam, "
                       "même ceux non installés."),
        this);
    description->setWordWrap(true);
    description->setStyleSheet(QStringLiteral("color: #666; margin-bottom: 10px;"));
    layout->addWidget(description);

    auto* config_group = new QGroupBox(QStringLiteral("Configuration Steam"), this);
    auto* config_form = new QFormLayout(config_group);
    m_api_key = new QLineEdit(config_group);
    m_api_key->setEchoMode(QLineEdit::Password);
    m_api_key->setPlaceholderText(QStringLiteral("Entrez votre clé API Steam"));
    config_form->addRow(QStringLiteral("Clé API Steam :"), m_api_key);
    m_api_help = new QPushButton(QStringLiteral("Comment obtenir une clé API ?"), config_group);
    config_form->addRow(QString(), m_api_help);
    m_steam_id = new QLineEdit(config_group);
    m_steam_id->setPlaceholderText(QStringLiteral("Entrez votre Steam ID numérique"));
    config_form->addRow(QStringLiteral("Steam ID :"), m_steam_id);
    m_id_help = new QPushButton(QStringLiteral("Comment trouver mon Steam ID ?"), config_group);
    config_form->addRow(QString(), m_id_help);
    layout->addWidget(config_group);

    auto* advanced = new QGroupBox(QStringLiteral("Options avancées"), this);
    auto* advanced_form = new QFormLayout(advanced);
    m_timeout = new QSpinBox(advanced);
    m_timeout->setRange(5, 60);
    m_timeout->setSuffix(QStringLiteral(" secondes"));
    m_timeout->setValue(10);
    advanced_form->addRow(QStringLiteral("Timeout des requêtes :"), m_timeout);
    m_use_cache = new QCheckBox(QStringLiteral("Utiliser le cache"), advanced);
    m_use_cache->setChecked(true);
    advanced_form->addRow(QStringLiteral("Cache :"), m_use_cache);
    layout->addWidget(advanced);

    auto* test_group = new QGroupBox(QStringLiteral("Test de connexion"), this);
    auto* test_layout = new QVBoxLayout(test_group);
    m_test = new QPushButton(QStringLiteral("Tester la connexion"), test_group);
    m_test_progress = new QProgressBar(test_group);
    m_test_progress->setRange(0, 0);
    m_test_progress->setVisible(false);
    m_result = new QTextEdit(test_group);
    m_result->setReadOnly(true);
    m_result->setMaximumHeight(100);
    test_layout->addWidget(m_test);
    test_layout->addWidget(m_test_progress);
    test_layout->addWidget(m_result);
    layout->addWidget(test_group);

    auto* buttons = new QHBoxLayout;
    m_clear_cache = new QPushButton(QStringLiteral("Vider le cache"), this);
    m_download = new QPushButton(kDownloadText, this);
    m_cancel = new QPushButton(QStringLiteral("Annuler"), this);
    m_save = new QPushButton(QStringLiteral("Sauvegarder"), this);
    m_save->setDefault(true);
    buttons->addWidget(m_clear_cache);
    buttons->addWidget(m_download);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);

    connect(m_api_help, &QPushButton::clicked, this, guard([this] { show_api_help(); }));
    connect(m_id_help, &QPushButton::clicked, this, guard([this] { show_steam_id_help(); }));
    connect(m_test, &QPushButton::clicked, this, guard([this] { test_connection(); }));
    connect(m_clear_cache, &QPushButton::clicked, this, guard([this] { clear_cache(); }));
    connect(m_download, &QPushButton::clicked, this, guard([this] { download_steam_icons(); }));
    connect(m_cancel, &QPushButton::clicked, this, guard([this] { reject(); }));
    connect(m_save, &QPushButton::clicked, this, guard([this] { save_config(); }));
}

void SteamSettingsDialog::load_current_config() {
    m_api_key->setText(qs(m_config.get_api_key()));
    m_steam_id->setText(qs(m_config.get_steam_id()));
    m_timeout->setValue(m_config.get_timeout());  // shown within the field's 5 to 60
    const steam::CacheInfo info = m_service.get_cache_info();
    m_result->setPlainText(
        QStringLiteral("Cache : %1 entrées, âge : %2").arg(info.size).arg(qs(info.age_formatted)));
}

void SteamSettingsDialog::show_api_help() {
    const QString url = qs(steam::get_steam_api_help_url());
    const QString text =
        QStringLiteral("\nComment obtenir une clé API Steam :\n\n1. Allez sur : ") + url +
        QStringLiteral(
            "\n2. Connectez-vous avec votre compte Steam"
            "\n3. Acceptez les conditions d'utilisation"
            "\n4. Entrez un nom de domaine (peut être 'localhost' pour les tests)"
            "\n5. Cliquez sur 'Register' pour obtenir votre clé API"
            "\n\n⚠️ Important : Gardez votre clé API secrète et ne la partagez jamais !");
    if (!ask_open_link(m_prompts, this, QStringLiteral("Aide - Clé API Steam"), text)) return;
    // The opener's verdict can take seconds: it is awaited off the UI thread.
    run_off_ui_thread(
        this, [target = url.toStdString()] { return platform::os().shell_open(target); },
        [this](const platform::OpResult& r) {
            if (r.ok) return;
            logger().warning("Impossible d'ouvrir la page de la clé API Steam : {}", r.error);
            m_prompts.critical(this, app_title(),
                               QStringLiteral("Impossible d'ouvrir la page de la clé API Steam:\n") + qs(r.error));
        });
}

void SteamSettingsDialog::show_steam_id_help() {
    const QString text =
        QStringLiteral(
            "\nComment trouver votre Steam ID :\n\n1. Allez sur votre profil Steam"
            "\n2. Votre Steam ID est dans l'URL : ") +
        qs(steam::STEAM_COMMUNITY_BASE) +
        QStringLiteral("/profiles/[VOTRE_STEAM_ID]\n3. Ou utilisez un site comme : ") +
        qs(steam::STEAM_ID_LOOKUP_SITE) +
        QStringLiteral(
            "\n\nLe Steam ID est un nombre à 17 chiffres (exemple : 76561198000000000)"
            "\n\n⚠️ Important : Votre profil Steam doit être public"
            " pour que l'API fonctionne !");
    m_prompts.information(this, QStringLiteral("Aide - Steam ID"), text);
}

std::optional<std::pair<std::string, std::string>> SteamSettingsDialog::checked_entries() {
    const QString key = m_api_key->text().trimmed();
    const QString id = m_steam_id->text().trimmed();
    const QString title = QStringLiteral("Erreur");
    if (key.isEmpty()) {
        m_prompts.warning(this, title, QStringLiteral("Veuillez entrer votre clé API Steam"));
        return std::nullopt;
    }
    if (id.isEmpty()) {
        m_prompts.warning(this, title, QStringLiteral("Veuillez entrer votre Steam ID"));
        return std::nullopt;
    }
    const std::string id_text = id.toStdString();
    if (!steam::validate_steam_id(id_text)) {
        m_prompts.warning(this, title, QStringLiteral("Format de Steam ID invalide"));
        return std::nullopt;
    }
    return std::make_pair(key.toStdString(), id_text);
}

bool SteamSettingsDialog::testing() const {
    return m_test_thread != nullptr;
}

bool SteamSettingsDialog::downloading() const {
    return m_download_thread != nullptr;
}

void SteamSettingsDialog::test_connection() {
    if (testing()) return;
    auto entries = checked_entries();
    if (!entries) return;
    m_test->setEnabled(false);
    m_test_progress->setRange(0, 0);
    m_test_progress->setVisible(true);
    // The entered values are tested as they are; the stored configuration is not touched, so
    // a save or a scan meanwhile sees the stored values only.
    auto* thread =
        new SteamTestThread(m_service, std::move(entries->first), std::move(entries->second));
    connect(thread, &SteamTestThread::test_completed, this,
            guard([this](bool success, const QString& message) {
                on_test_completed(success, message);
            }));
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    m_test_thread = thread;
    thread->start();
}

void SteamSettingsDialog::on_test_completed(bool success, const QString& message) {
    m_test_thread = nullptr;
    m_test->setEnabled(true);
    m_test_progress->setVisible(false);
    if (success) {
        m_result->setPlainText(QStringLiteral("✅ ") + message);
        m_result->setStyleSheet(QStringLiteral("color: green;"));
    } else {
        m_result->setPlainText(QStringLiteral("❌ ") + message);
        m_result->setStyleSheet(QStringLiteral("color: red;"));
    }
}

void SteamSettingsDialog::save_config() {
    auto entries = checked_entries();
    if (!entries) return;
    // A key that cannot be kept stores nothing else either.
    const bool ok = m_config.store_settings(entries->first, entries->second, m_timeout->value());
    if (!ok) {
        m_prompts.critical(this, QStringLiteral("Erreur"),
                           QStringLiteral("Erreur lors de la sauvegarde de la configuration"));
        return;
    }
    if (const auto warning = m_config.take_keyring_warning())
        m_prompts.warning(this, app_title(), qs(*warning));
    m_prompts.information(this, QStringLiteral("Succès"),
                          QStringLiteral("Configuration Steam sauvegardée avec succès !"));
    accept();
}

void SteamSettingsDialog::clear_cache() {
    if (!m_prompts.question(this, QStringLiteral("Confirmer"),
                            QStringLiteral("Êtes-vous sûr de vouloir vider le cache Steam ?")))
        return;
    m_service.clear_cache();
    m_prompts.information(this, QStringLiteral("Succès"),
                          QStringLiteral("Cache Steam vidé avec succès !"));
    load_current_config();
}

void SteamSettingsDialog::download_steam_icons() {
    if (downloading()) return;
    if (!m_config.is_configured()) {
        m_prompts.warning(this, QStringLiteral("Erreur"),
                          QStringLiteral("Configuration Steam incomplète"));
        return;
    }
    if (!m_prompts.question(this, QStringLiteral("Confirmer"),
                            QStringLiteral("Télécharger les icônes Steam pour tous vos jeux ?\n"
                                           "Cela peut prendre quelques minutes.")))
        return;
    m_download->setEnabled(false);
    m_download->setText(QStringLiteral("Téléchargement..."));
    try {
        m_progress = new SteamDownloadProgress(this);
        auto* thread = new SteamIconsDownloadThread(m_service);
        connect(thread, &SteamIconsDownloadThread::progressed, this,
                guard([this](int current, int total, const QString& name) {
                    on_download_progress(current, total, name);
                }));
        connect(thread, &SteamIconsDownloadThread::completed, this,
                guard([this] { on_download_completed(); }));
        connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        connect(m_progress, &SteamDownloadProgress::cancelRequested, thread,
                [thread] { thread->request_cancel(); });
        m_download_thread = thread;
        m_progress->show();
        thread->start();
    } catch (const std::exception& e) {
        end_download_ui();
        m_prompts.critical(
            this, QStringLiteral("Erreur"),
            QStringLiteral("Erreur lors du téléchargement : ") + QString::fromUtf8(e.what()));
    }
}

void SteamSettingsDialog::on_download_progress(int current, int total, const QString& game_name) {
    if (!m_progress) return;
    const int value =
        total > 0 ? static_cast<int>(std::floor(static_cast<double>(current) / total * 100.0)) : 0;
    m_progress->set_value(std::clamp(value, 0, 100));
    m_progress->set_label(QStringLiteral("Téléchargement de %1...").arg(game_name));
}

void SteamSettingsDialog::end_download_ui() {
    if (m_progress) {
        m_progress->finish();
        m_progress->deleteLater();
        m_progress = nullptr;
    }
    m_download->setEnabled(true);
    m_download->setText(kDownloadText);
}

void SteamSettingsDialog::on_download_completed() {
    SteamIconsDownloadThread* thread = m_download_thread;
    m_download_thread = nullptr;
    end_download_ui();
    if (!thread) return;
    if (!thread->error().isEmpty()) {
        m_prompts.critical(this, QStringLiteral("Erreur"),
                           QStringLiteral("Erreur lors du téléchargement : ") + thread->error());
        return;
    }
    const steam::IconsDownloadResult& r = thread->result();
    if (r.success) {
        m_prompts.information(this, r.cancelled ? app_title() : QStringLiteral("Succès"),
                              download_summary(r));
    } else {
        m_prompts.critical(this, QStringLiteral("Erreur"),
                           QStringLiteral("Échec du téléchargement :\n") + qs(r.message));
    }
}

void SteamSettingsDialog::done(int result) {
    if (downloading()) return;  // the download blocks the dialog until it ends
    QDialog::done(result);
}

bool show_steam_settings_dialog(QWidget* parent, Prompts& prompts, SteamDialogServices services) {
    SteamSettingsDialog dialog(prompts, parent, services);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace orvan::ui
