#include "ui/shell/splash_screen.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QVBoxLayout>

#include "core/utils/paths.h"
#include "platform/os.h"

namespace orvan::ui {

namespace {

constexpr int kSide = 520;

QString to_qstring(const std::filesystem::path& p) {
    return QString::fromStdString(p.string());
}

// The label painted with the diagonal gradient when no background picture loads.
class GradientLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override;
};

void paint_gradient(QWidget* w) {
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(w->rect().topLeft(), w->rect().bottomRight());
    g.setColorAt(0.0, QColor(QStringLiteral("#1a1a2e")));
    g.setColorAt(0.5, QColor(QStringLiteral("#16213e")));
    g.setColorAt(1.0, QColor(QStringLiteral("#0f3460")));
    QPainterPath path;
    path.addRoundedRect(QRectF(w->rect()), 18, 18);
    p.fillPath(path, g);
}

void GradientLabel::paintEvent(QPaintEvent*) {
    paint_gradient(this);
}

}  // namespace

void SplashScreen::paintEvent(QPaintEvent*) {
    paint_gradient(this);  // under the picture, and wherever the picture does not reach
    if (windowHandle() && windowHandle()->isExposed()) {
        m_painted_on_screen = true;
        if (m_frame_wait) m_frame_wait->quit();
    }
}

void SplashScreen::show_painted(int max_wait_ms) {
    m_painted_on_screen = false;
    show();
    raise();
    repaint();
    // The window system maps the window and asks for its first frame a little later: wait for
    // that frame (bounded), so the splash is on screen before the long steps that follow. The
    // wait sleeps until an event comes and ends with the frame's paint.
    if (!m_painted_on_screen) {
        QEventLoop wait;
        m_frame_wait = &wait;
        QTimer::singleShot(max_wait_ms, &wait, &QEventLoop::quit);
        wait.exec();
        m_frame_wait = nullptr;
    }
    QCoreApplication::processEvents();
}

std::vector<std::filesystem::path> SplashScreen::picture_candidates(const std::filesystem::path& root_dir) {
    std::vector<std::filesystem::path> out;
    for (const char* name : {"splash_background.png", "splash.png", "background.png", "splash_bg.png"})
        out.push_back(root_dir / name);
    return out;
}

SplashScreen::SplashScreen(const std::filesystem::path& root_dir, const QString& logo_env) {
    build(root_dir, logo_env);
}

SplashScreen::SplashScreen() {
    const auto& os = platform::os();
    build(paths::root_dir(os), QString::fromStdString(os.getenv("ORVANTHELIS_LOGO").value_or("")));
}

void SplashScreen::build(const std::filesystem::path& root_dir, const QString& logo_env) {
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    // Opaque with rounded corners cut by a mask: a translucent window shows black wherever no
    // compositor blends it, and it is the first thing the user sees.
    setAttribute(Qt::WA_TranslucentBackground, false);
    setFixedSize(kSide, kSide);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(0, 0, kSide, kSide), 18, 18);
    setMask(QRegion(outline.toFillPolygon().toPolygon()));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 24);
    layout->setSpacing(16);

    QPixmap bg;
    for (const auto& p : picture_candidates(root_dir)) {
        std::error_code ec;
        if (std::filesystem::exists(p, ec) && bg.load(to_qstring(p)) && !bg.isNull()) break;
        bg = QPixmap();
    }
    if (!bg.isNull()) {
        m_has_picture = true;
        m_background = new QLabel(this);
        m_background->setPixmap(bg.scaled(kSide, kSide, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        m_background->setScaledContents(true);
    } else {
        m_background = new GradientLabel(this);
    }
    m_background->setFixedSize(kSide, kSide);
    layout->addWidget(m_background);

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("splash_container"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral(
        "#splash_container { background: rgba(2, 10, 8, 160); border: 1px solid rgba(0,245,160,0.45);"
        " border-radius: 18px; } QLabel { color: #BFFFF0; }"));
    auto* pl = new QVBoxLayout(panel);
    pl->setContentsMargins(28, 28, 24, 24);
    pl->setSpacing(12);

    m_logo = new QLabel(panel);
    m_logo->setAlignment(Qt::AlignCenter);
    std::vector<QString> logos;
    if (!logo_env.isEmpty()) logos.push_back(logo_env);
    logos.push_back(to_qstring(root_dir / "OrvanThelis_Thelis_Logo.png"));
    logos.push_back(to_qstring(root_dir / "OrvanThelis_Folder_Neon.png"));
    for (const QString& path : logos) {
        QPixmap logo;
        if (QFileInfo::exists(path) && logo.load(path) && !logo.isNull()) {
            m_logo->setPixmap(logo.scaled(360, 360, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            m_has_logo = true;
            break;
        }
    }
    if (!m_has_logo) {
        m_logo->setText(QStringLiteral("ORVANTHELIS"));
        QFont f = m_logo->font();
        f.setBold(true);
        f.setPointSize(22);
        m_logo->setFont(f);
    }
    pl->addWidget(m_logo, 0, Qt::AlignCenter);

    m_status = new QLabel(QStringLiteral("Chargement…"), panel);
    m_status->setAlignment(Qt::AlignCenter);
    pl->addWidget(m_status, 0, Qt::AlignCenter);
    layout->addWidget(panel);

    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect geo = screen ? screen->availableGeometry() : QRect();
    if (geo.isValid() && !geo.isEmpty())
        move(geo.center() - QPoint(kSide / 2, kSide / 2));
    else
        move(200, 200);
}

}  // namespace orvan::ui
