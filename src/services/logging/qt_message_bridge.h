#pragma once
// Routes every message Qt emits into the log, on the logger "Qt", at the mapped level.
// Installed once by the start-up on the main thread; Qt may call it from any thread.

#include <QtGlobal>

namespace orvan::services {

void install_qt_message_bridge();

// The text logged for one Qt message: "category (file:line): message".
QString qt_message_text(const QMessageLogContext& ctx, const QString& msg);

}  // namespace orvan::services
