/*
 * Runs two slow Steam service calls, the connection test and the icon batch, each in the run() of
 * its own thread. Both follow the same path: call the service, turn whatever is thrown into a
 * message, then emit one closing signal, so no exception leaves run() and the receiver hears of
 * failures too. The test carries its outcome in the signal, while the batch leaves it in members
 * that are read after the signal.
 */
#include "ui/steam/steam_workers.h"

#include <exception>
#include <utility>

#include "core/logging/log.h"

namespace orvan::ui {

namespace {

const log::Logger& logger() {
    static const log::Logger lg = log::get("steam_settings");
    return lg;
}

}  // namespace

SteamTestThread::SteamTestThread(steam::SteamAPIService& service, std::string api_key,
                                 std::string steam_id, QObject* parent)
    : QThread(parent),
      m_service(service),
      m_api_key(std::move(api_key)),
      m_steam_id(std::move(steam_id)) {}

void SteamTestThread::run() {
    bool success = false;
    QString message;
    try {
        const steam::ConnectionResult r = m_service.test_connection_with(m_api_key, m_steam_id);
        success = r.success;
        message = QString::fromStdString(r.message);
    } catch (const std::exception& e) {
        // The description of a failed request never carries the key (see the HTTP client),
        // but the key is scrubbed here as well before the text is shown or logged.
        const std::string what = steam::redact(e.what(), m_api_key);
        logger().error("Erreur lors du test de connexion Steam : {}", what);
        success = false;
        message = QStringLiteral("Erreur lors du test : ") + QString::fromStdString(what);
    } catch (...) {
        success = false;
        message = QStringLiteral("Erreur lors du test : erreur inconnue");
    }
    emit test_completed(success, message);
}

SteamIconsDownloadThread::SteamIconsDownloadThread(steam::SteamAPIService& service, QObject* parent)
    : QThread(parent), m_service(service) {}

void SteamIconsDownloadThread::run() {
    try {
        // The callback runs on this worker thread and only emits. If the call throws, the
        // assignment does not happen and m_result keeps its default value. m_result or m_error is
        // written before completed is emitted, so a receiver reads settled values.
        m_result = m_service.download_steam_icons(
            [this](int current, int total, const std::string& name) {
                emit progressed(current, total, QString::fromStdString(name));
            },
            &m_cancel);
    } catch (const std::exception& e) {
        logger().error("Erreur lors du téléchargement des icônes Steam : {}", e.what());
        m_error = QString::fromStdString(e.what());
    } catch (...) {
        m_error = QStringLiteral("erreur inconnue");
    }
    emit completed();
}

}  // namespace orvan::ui
