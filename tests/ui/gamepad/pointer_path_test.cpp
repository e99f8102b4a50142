// The whole chain on a test X server: a virtual pad read through SDL, the worker, XTest moving
// the pointer. The pointer's path is drawn into a picture left in the test artifacts.
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/gamepad/gamepad_mouse.h"
#include "platform/linux/linux_os.h"
#include "qt_support/artifacts.h"
#include "support/private_x_server.h"
#include "support/virtual_pad.h"

using namespace orvan;
using namespace orvan::testing;

TEST(PadPointerPath, AVirtualPadDrivesThePointerThroughTheWorker) {
    PrivateXServer x;
    if (x.display().empty()) GTEST_SKIP() << x.why() << " : test XTest sauté";
    setenv("DISPLAY", x.display().c_str(), 1);
    VirtualPad vp;
    if (!vp.ok()) GTEST_SKIP() << "pas de manette virtuelle SDL : " << vp.error();
    platform::LinuxOs native;
    ASSERT_TRUE(native.gamepad_support().ok) << native.gamepad_support().error;
    const int index = static_cast<int>(native.pad_names().size()) - 1;

    XPointerProbe probe(x.display());
    ASSERT_TRUE(probe.ok());
    probe.no_acceleration();  // the path is the pad's
    probe.warp(300, 200);
    const auto pointer = [&probe] {
        const auto [px, py] = probe.position();
        return QPoint(px, py);
    };

    gamepad::Settings s;
    s.controller_index = index;
    s.pause_when_app_inactive = false;
    struct NativeReader : gamepad::PadReader {
        platform::LinuxOs os;
        std::optional<platform::PadState> read(int i) override { return os.pad_state(i); }
    };
    struct NativeInjector : gamepad::OsInjector {};
    auto reader = std::make_shared<NativeReader>();
    auto injector = std::make_shared<NativeInjector>();
    // The OS injector goes through the installed backend: the native one for this test.
    auto previous = platform::install_os(platform::make_native_os());
    gamepad::GamepadMouse worker(s, {}, {reader, injector, nullptr});
    worker.start();

    std::vector<QPoint> path{pointer()};
    auto hold = [&](int lx, int ly, int rx, int ms) {
        vp.set_axis(VirtualPad::LeftX, lx);
        vp.set_axis(VirtualPad::LeftY, ly);
        vp.set_axis(VirtualPad::RightX, rx);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            path.push_back(pointer());
        }
        return path.back();
    };
    const QPoint start = path.front();
    const QPoint right = hold(32767, 0, 0, 250);      // SDL: x right
    const QPoint down = hold(0, 32767, 0, 250);       // SDL: y down
    const QPoint slow = hold(-32767, 0, 32767, 250);  // left, in precision mode
    const QPoint up = hold(0, -32767, 0, 250);
    hold(0, 0, 0, 100);
    const QPoint rest = path.back();
    const QPoint still = hold(3000, -3000, 0, 100);  // inside the dead zone
    worker.stop();
    EXPECT_TRUE(worker.wait(1.0));
    platform::install_os(std::move(previous));

    QImage pic(1280, 800, QImage::Format_RGB32);
    pic.fill(QColor(11, 16, 32));
    QPainter p(&pic);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 245, 160), 2));
    QPainterPath line(path.front());
    for (const QPoint& pt : path) line.lineTo(pt);
    p.drawPath(line);
    p.setPen(QPen(Qt::white, 1));
    for (const QPoint& pt : path) p.drawEllipse(pt, 2, 2);
    p.drawText(20, 30, QStringLiteral("Pointeur mené par la manette virtuelle : droite, bas, gauche (précision), haut"));
    p.end();
    EXPECT_TRUE(save_test_picture(pic, QStringLiteral("gamepad"), QStringLiteral("pointer_path.png")));

    EXPECT_GT(right.x() - start.x(), 200) << "about 12 px a cycle at 180 Hz";
    EXPECT_EQ(right.y(), start.y());
    EXPECT_GT(down.y() - right.y(), 200) << "SDL's down is the screen's down";
    const int slow_dx = down.x() - slow.x();
    EXPECT_GT(slow_dx, 30);
    EXPECT_LT(slow_dx * 2, right.x() - start.x()) << "the right stick slows the pointer down";
    EXPECT_GT(slow.y() - up.y(), 200);
    EXPECT_EQ(still, rest) << "a stick inside the dead zone does not move the pointer";
}
