#pragma once
// Helpers of the effects tests: a clock the test moves by hand, and the screenshot folder.

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

#include "qt_support/artifacts.h"
#include "ui/effects/shooting_star_layer.h"

namespace orvan::ui::testing {

// A clock that only moves when the test says so; copies share the time.
struct ManualClock {
    std::shared_ptr<double> now = std::make_shared<double>(1000.0);
    void advance(double seconds) const { *now += seconds; }
    StarClock fn() const {
        auto t = now;
        return [t]() { return *t; };
    }
};

inline StarSource seeded_source(std::uint64_t seed, const ManualClock& clock) {
    return StarSource{seeded_star_random(seed), clock.fn()};
}

// Saves a screenshot in the artifacts folder's effects/ (see qt_support/artifacts.h).
inline bool save_artifact(const QPixmap& shot, const QString& file_name) {
    return orvan::testing::save_test_picture(shot.toImage(), QStringLiteral("effects"), file_name);
}

// A window that paints its own night-blue backdrop whatever its style sheet says, so that
// transparent themed widgets and additive layers have something to show against.
class Backdrop : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, QColor(0x0b, 0x10, 0x20));
        g.setColorAt(1, QColor(0x03, 0x05, 0x0c));
        p.fillRect(rect(), g);
    }
};

// Meteors of every size and direction, at several points of their lives, inside and across the
// edges of a 1000 x 600 layer.
inline std::vector<Meteor> assorted_meteors() {
    std::vector<Meteor> out;
    const double thicks[] = {0.3, 2.0, 6.5};
    const double dirs[][2] = {{700, 350}, {-650, 120}, {0, 0}, {30, -900}};
    const double ages[] = {0.0, 0.45, 1.1};
    const double hues[] = {0.0, 0.08, 0.12};
    int i = 0;
    for (double thick : thicks)
        for (const auto& d : dirs)
            for (double age : ages) {
                Meteor m;
                m.x = -40 + (i * 137) % 1080;
                m.y = -30 + (i * 71) % 660;
                m.vx = d[0];
                m.vy = d[1];
                m.age = age;
                m.dur = 1.2;
                m.len = 180 + (i * 53) % 450;
                m.thick = thick;
                m.hue = hues[i % 3];
                out.push_back(m);
                ++i;
            }
    return out;
}

}  // namespace orvan::ui::testing
