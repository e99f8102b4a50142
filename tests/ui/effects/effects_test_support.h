#pragma once
// Helpers of the effects tests: a clock the test moves by hand, and the screenshot folder.

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <memory>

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

// Saves a picture under $ORVAN_TEST_ARTIFACTS/effects (./artifacts/effects when unset).
inline bool save_artifact(const QPixmap& shot, const QString& file_name) {
    QString base = qEnvironmentVariable("ORVAN_TEST_ARTIFACTS");
    if (base.isEmpty()) base = QStringLiteral("artifacts");
    const QString dir = base + QStringLiteral("/effects");
    if (!QDir().mkpath(dir)) return false;
    return shot.save(dir + QLatin1Char('/') + file_name, "PNG");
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

}  // namespace orvan::ui::testing
