#pragma once
// The Steam Web API settings: the API key (a password field) and the Steam id, the request
// time limit, the connection test, emptying the response cache and downloading the icons of
// every owned game. Created for one use, modal. UI thread only; the test and the download run
// on their own threads and report back through queued signals.

#include <QDialog>
#include <QPointer>
#include <QString>
#include <optional>
#include <string>
#include <utility>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTextEdit;

namespace orvan::steam {
class SteamAPIConfig;
class SteamAPIService;
}  // namespace orvan::steam

namespace orvan::ui {

class Prompts;
class SteamTestThread;
class SteamIconsDownloadThread;

// The Steam instances the dialog works with; a missing one is the process-wide instance.
struct SteamDialogServices {
    steam::SteamAPIConfig* config = nullptr;
    steam::SteamAPIService* service = nullptr;
};

// The window-modal progress window of the icon download. "Annuler" (or Escape, or closing the
// window) asks the download to stop; the window stays up until the game being fetched is done.
// UI thread only.
class SteamDownloadProgress : public QDialog {
    Q_OBJECT
public:
    explicit SteamDownloadProgress(QWidget* parent);

    void set_value(int value);
    void set_label(const QString& text);
    // Closes the window for good (the download has ended).
    void finish();

    int value() const;
    QString label_text() const;
    QPushButton* cancel_button() const { return m_cancel; }
    QProgressBar* bar() const { return m_bar; }
    bool cancel_requested() const { return m_cancel_requested; }

signals:
    void cancelRequested();

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_label = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_cancel_requested = false;
    bool m_finished = false;
};

class SteamSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit SteamSettingsDialog(Prompts& prompts, QWidget* parent = nullptr,
                                 SteamDialogServices services = {});
    ~SteamSettingsDialog() override;

    // Fills the fields from the stored configuration and shows the cache information.
    void load_current_config();
    void show_api_help();
    void show_steam_id_help();
    // Starts the connection test of the entered values on a background thread.
    void test_connection();
    void on_test_completed(bool success, const QString& message);
    // Stores the entered values; closes with the result true when the save succeeded.
    void save_config();
    void clear_cache();
    // Downloads the icons of every owned game on a background thread, behind a progress window.
    void download_steam_icons();

    // While the icon download runs the dialog cannot be closed.
    void done(int result) override;

    bool testing() const;
    bool downloading() const;

    QLineEdit* api_key_edit() const { return m_api_key; }
    QLineEdit* steam_id_edit() const { return m_steam_id; }
    QSpinBox* timeout_spin() const { return m_timeout; }
    QCheckBox* use_cache_check() const { return m_use_cache; }
    QPushButton* api_help_button() const { return m_api_help; }
    QPushButton* steam_id_help_button() const { return m_id_help; }
    QPushButton* test_button() const { return m_test; }
    QProgressBar* test_progress() const { return m_test_progress; }
    QTextEdit* result_text() const { return m_result; }
    QPushButton* clear_cache_button() const { return m_clear_cache; }
    QPushButton* download_button() const { return m_download; }
    QPushButton* cancel_button() const { return m_cancel; }
    QPushButton* save_button() const { return m_save; }
    // The progress window of a running download (null otherwise).
    SteamDownloadProgress* download_progress() const { return m_progress; }

private:
    void build();
    // The trimmed key and id when they pass the checks; otherwise shows the warning.
    std::optional<std::pair<std::string, std::string>> checked_entries();
    void on_download_progress(int current, int total, const QString& game_name);
    void on_download_completed();
    void end_download_ui();

    Prompts& m_prompts;
    steam::SteamAPIConfig& m_config;
    steam::SteamAPIService& m_service;

    QLineEdit* m_api_key = nullptr;
    QLineEdit* m_steam_id = nullptr;
    QSpinBox* m_timeout = nullptr;
    QCheckBox* m_use_cache = nullptr;
    QPushButton* m_api_help = nullptr;
    QPushButton* m_id_help = nullptr;
    QPushButton* m_test = nullptr;
    QProgressBar* m_test_progress = nullptr;
    QTextEdit* m_result = nullptr;
    QPushButton* m_clear_cache = nullptr;
    QPushButton* m_download = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;

    QPointer<SteamTestThread> m_test_thread;
    QPointer<SteamIconsDownloadThread> m_download_thread;
    QPointer<SteamDownloadProgress> m_progress;
};

// Runs the dialog modally over `parent`; true exactly when it was closed by a successful save.
bool show_steam_settings_dialog(QWidget* parent, Prompts& prompts,
                                SteamDialogServices services = {});

}  // namespace orvan::ui
