#include "ui/shell/orvan_application.h"

#include "core/logging/bootstrap.h"

namespace orvan::ui {

OrvanApplication::OrvanApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool OrvanApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        report_uncaught_from_ui(std::current_exception());
        return false;
    }
}

void report_uncaught_from_ui(const std::exception_ptr& e) {
    log::report_uncaught(e);
}

}  // namespace orvan::ui
