#pragma once
// The background work of the Steam settings dialog: the connection test and the batch download
// of the Steam icons. Each runs on its own thread, touches no widget, and reports through
// signals that reach the dialog queued on the UI thread.

#include <QString>
#include <QThread>
#include <atomic>
#include <string>

#include "core/steam/steam_api_service.h"

namespace orvan::ui {

// Tests an entered key and Steam id against the Steam Web API, off the UI thread. The stored
// configuration is left as it is. Created and started on the UI thread; run() is the worker.
class SteamTestThread : public QThread {
    Q_OBJECT
public:
    SteamTestThread(steam::SteamAPIService& service, std::string api_key, std::string steam_id,
                    QObject* parent = nullptr);

signals:
    // The outcome of the test (emitted once, from the worker thread).
    void test_completed(bool success, const QString& message);

protected:
    void run() override;

private:
    steam::SteamAPIService& m_service;
    std::string m_api_key;
    std::string m_steam_id;
};

// Downloads the icons of every owned game off the UI thread. The cancel flag is read between
// games: the game being fetched finishes, then the batch stops. result() may be read on the UI
// thread once `completed` has arrived.
class SteamIconsDownloadThread : public QThread {
    Q_OBJECT
public:
    explicit SteamIconsDownloadThread(steam::SteamAPIService& service, QObject* parent = nullptr);

    // Any thread: asks the batch to stop after the current game.
    void request_cancel() { m_cancel.store(true); }
    bool cancel_requested() const { return m_cancel.load(); }

    const steam::IconsDownloadResult& result() const { return m_result; }
    // The text of an error that escaped the download ("" when none).
    const QString& error() const { return m_error; }

signals:
    // After each game tried: position from 1, number of games, the game's name.
    void progressed(int current, int total, const QString& game_name);
    // The download has ended (result() and error() are set).
    void completed();

protected:
    void run() override;

private:
    steam::SteamAPIService& m_service;
    std::atomic<bool> m_cancel{false};
    steam::IconsDownloadResult m_result;
    QString m_error;
};

}  // namespace orvan::ui
