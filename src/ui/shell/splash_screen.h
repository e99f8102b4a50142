#pragma once
// The splash screen shown while the main window is built. UI thread only.

#include <QEventLoop>
#include <QLabel>
#include <QWidget>
#include <filesystem>
#include <vector>

namespace orvan::ui {

class SplashScreen : public QWidget {
    Q_OBJECT
public:
    // `root_dir` holds the pictures; `logo_env` is ORVANTHELIS_LOGO (empty when unset).
    SplashScreen(const std::filesystem::path& root_dir, const QString& logo_env);
    SplashScreen();  // ROOT_DIR and ORVANTHELIS_LOGO from the environment

    QLabel* background_label() const { return m_background; }
    QLabel* logo_label() const { return m_logo; }
    QLabel* status_label() const { return m_status; }
    // True when a background picture was found (false: the painted gradient).
    bool has_background_picture() const { return m_has_picture; }
    // True when a logo picture was found (false: the text "ORVANTHELIS").
    bool has_logo_picture() const { return m_has_logo; }

    // The picture files the splash tries in `root_dir`, in order (the first that loads is shown).
    static std::vector<std::filesystem::path> picture_candidates(const std::filesystem::path& root_dir);

    // Shows the splash and returns once its first frame is on screen (at most `max_wait_ms`).
    void show_painted(int max_wait_ms = 1000);
    // True once a frame was painted while the window was exposed.
    bool painted_on_screen() const { return m_painted_on_screen; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void build(const std::filesystem::path& root_dir, const QString& logo_env);

    QLabel* m_background = nullptr;
    QLabel* m_logo = nullptr;
    QLabel* m_status = nullptr;
    bool m_has_picture = false;
    bool m_has_logo = false;
    bool m_painted_on_screen = false;
    QEventLoop* m_frame_wait = nullptr;  // the wait of show_painted, while it waits
};

}  // namespace orvan::ui
