#pragma once
// The Qt application object. An error escaping an event handler is reported by the main
// thread's uncaught-error hook (logged, appended to startup.log) and the program goes on.
// UI thread only.

#include <QApplication>
#include <exception>
#include <type_traits>
#include <utility>

namespace orvan::ui {

class OrvanApplication : public QApplication {
    Q_OBJECT
public:
    OrvanApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

void report_uncaught_from_ui(const std::exception_ptr& e);

// Wraps a slot so that an error escaping it is reported like one escaping an event handler,
// without unwinding through Qt's own frames. Connect every handler of ours through it. The call
// operator takes exactly the arguments the slot accepts, so Qt passes what the slot wants.
template <class F>
struct Guarded {
    F fn;
    template <class... A>
        requires std::is_invocable_v<const F&, A...>
    void operator()(A&&... args) const {
        try {
            fn(std::forward<A>(args)...);
        } catch (...) {
            report_uncaught_from_ui(std::current_exception());
        }
    }
};

template <class F>
Guarded<std::decay_t<F>> guard(F&& fn) {
    return Guarded<std::decay_t<F>>{std::forward<F>(fn)};
}

}  // namespace orvan::ui
