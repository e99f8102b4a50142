/*
 * Routes Qt's own messages into the application log under the name "Qt". Once installed, the
 * handler maps each message's type to a log level and writes one formatted line.
 */
#include "services/logging/qt_message_bridge.h"

#include <QString>

#include "core/logging/log.h"

namespace orvan::services {

namespace {

log::Level level_for(QtMsgType type) {
    switch (type) {
        case QtDebugMsg: return log::Level::Debug;
        case QtInfoMsg: return log::Level::Info;
        case QtWarningMsg: return log::Level::Warning;
        case QtCriticalMsg: return log::Level::Error;
        case QtFatalMsg: return log::Level::Critical;
    }
    return log::Level::Info;
}

void handler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
    // Exceptions stop here, so a failing log drops the message instead of throwing into the Qt
    // code that reported it.
    try {
        static const log::Logger qt = log::get("Qt");
        qt.log(level_for(type), qt_message_text(ctx, msg).toStdString());
    } catch (...) {
    }
}

}  // namespace

QString qt_message_text(const QMessageLogContext& ctx, const QString& msg) {
    const QString category = ctx.category ? QString::fromUtf8(ctx.category) : QStringLiteral("default");
    const QString file = ctx.file ? QString::fromUtf8(ctx.file) : QStringLiteral("None");
    // Passing all the parts in one call fills the markers in a single pass, so a "%1" inside the
    // message stays as it is.
    return QStringLiteral("%1 (%2:%3): %4").arg(category, file, QString::number(ctx.line), msg);
}

void install_qt_message_bridge() {
    qInstallMessageHandler(handler);
}

}  // namespace orvan::services
