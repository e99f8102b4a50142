// The grid with large libraries, against a plain QListWidget doing the same work in the same run.
//
//   grid_timing fill main GAMES_JSON      the main window refills its grid with the root view
//   grid_timing fill reference N          a plain QListWidget (icon mode, uniform item sizes)
//                                         filled with N items at the same pace (120 at once, then
//                                         120 every 20 ms)
//   grid_timing keys main GAMES_JSON      real key presses (XTest) into the search field of the
//                                         main window: "dragon" typed, then erased, three times
//   grid_timing keys reference N          the same keys into a bare QLineEdit whose text filters
//                                         N names into a plain QListWidget, refilled the same way
//
// "fill" times the whole fill and the longest stall of the event loop; "keys" times each key from
// its press to the end of the grid's next paint (median, max) and the longest stall. "keys" needs
// an X server (DISPLAY; bench/run starts Xvfb). A private HOME, LOCALAPPDATA and working folder
// are used and removed. Prints one JSON line. BENCH_GRID_EVENTS=1 tells the events over 30 ms on
// the error output (=2: with the paints inside each), and every stall over 40 ms with the events
// inside it; BENCH_GRID_REPAINTS=N times one frame. "fill main" with BENCH_GRID_PHASES=N first
// times the filter pass, the reload of a full grid, the rest of a fill given at once (no batches)
// and N passes apart; BENCH_GRID_CLEARS=N adds N reloads of a grid filled at once (for a profiler).
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/utils/paths.h"
#include "core/view/filter.h"
#include "private_env.h"
#include "platform/os.h"
#include "ui/shell/orvanthelis.h"
#include "ui/shell/top_bar.h"
#include "ui/view/game_list.h"
#include "ui/view/grid_controller.h"

// Last: Xlib defines macros (None, Bool, Status) that other headers would trip over.
#ifdef ORVAN_BENCH_XTEST
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#endif

namespace fs = std::filesystem;

namespace {

constexpr int kBatch = 120;
constexpr int kIntervalMs = 20;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A private folder tree for the run, removed at the end.
using orvan::bench::PrivateEnv;

// Resident memory of the process in KiB.
long rss_kib() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

double ms_since(const QElapsedTimer& t) {
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// The application, noting when a paint of one widget has ended.
class BenchApp : public QApplication {
public:
    using QApplication::QApplication;
    QWidget* watched = nullptr;
    QElapsedTimer clock;
    double last_paint_end = -1;
    int paints = 0;
    // With BENCH_GRID_EVENTS set, the longest events are told on the error output.
    bool trace = qEnvironmentVariableIsSet("BENCH_GRID_EVENTS");
    int depth = 0;
    QString nested;  // the paints inside the current top-level event
    // Top-level events of 1 ms or more (start, length, type, receiver), for the stall report.
    struct Slice {
        double start, ms;
        int type;
        const char* cls;
    };
    std::vector<Slice> slices;
    bool notify(QObject* obj, QEvent* e) override {
        const bool paint = obj == watched && e->type() == QEvent::Paint;
        const double t0 = trace ? ms_since(clock) : 0;
        const int type = static_cast<int>(e->type());  // the event and its receiver may go in notify
        const char* cls = trace ? obj->metaObject()->className() : nullptr;
        ++depth;
        const bool r = QApplication::notify(obj, e);
        --depth;
        if (paint) {
            last_paint_end = ms_since(clock);
            ++paints;
        }
        if (trace && depth > 0 && type == QEvent::Paint && qEnvironmentVariableIntValue("BENCH_GRID_EVENTS") == 2) {
            const double d = ms_since(clock) - t0;
            const QRect r = static_cast<QPaintEvent*>(e)->rect();
            if (d > 0.3)
                nested += QStringLiteral("  paint %1 (%2) %3x%4: %5 ms\n")
                              .arg(QString::fromLatin1(obj->metaObject()->className()), obj->objectName())
                              .arg(r.width())
                              .arg(r.height())
                              .arg(d, 0, 'f', 1);
        }
        if (trace && depth == 0) {
            const double d = ms_since(clock) - t0;
            slices.push_back({t0, d, type, cls});
            if (d > 30) std::fprintf(stderr, "event %d to %s: %.1f ms\n%s", type, cls, d, qPrintable(nested));
            nested.clear();
        }
        return r;
    }
};

// The longest gap between two turns of a 1 ms timer: how long the event loop was blocked.
class StallWatch {
public:
    // With `app` tracing, a gap over 40 ms is told with the events of 1 ms or more inside it, the
    // time of the shorter ones and the time outside any event (code run by the bench itself).
    explicit StallWatch(BenchApp* app = nullptr) : m_app(app) {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double now = ms_since(m_clock);
            const double gap = now - m_last;
            if (m_app && m_app->trace) {
                if (gap > 40) tell(now - gap, now);
                m_app->slices.clear();
            }
            m_last = now;
            if (gap > m_max) m_max = gap;
            if (gap > 50) ++m_over50;
            if (gap > 100) ++m_over100;
        });
    }
    void start() {
        m_clock.start();
        m_last = 0;
        m_max = 0;
        m_over50 = m_over100 = 0;
        m_timer.start();
    }
    void stop() {
        m_timer.stop();
        const double gap = ms_since(m_clock) - m_last;  // the tail since the last turn
        if (gap > m_max) m_max = gap;
    }
    double max_ms() const { return m_max; }
    int over50() const { return m_over50; }
    int over100() const { return m_over100; }

private:
    void tell(double from, double to) {
        const double off = static_cast<double>(m_app->clock.nsecsElapsed() - m_clock.nsecsElapsed()) / 1e6;
        std::fprintf(stderr, "stall %.1f ms at %.0f ms:\n", to - from, from);
        double in_events = 0, small = 0;
        int n_small = 0;
        for (const auto& s : m_app->slices) {
            if (s.start + s.ms < from + off || s.start > to + off) continue;
            in_events += s.ms;
            if (s.ms < 1) {
                small += s.ms;
                ++n_small;
                continue;
            }
            std::fprintf(stderr, "  +%.1f event %d to %s: %.1f ms\n", s.start - off - from, s.type, s.cls, s.ms);
        }
        std::fprintf(stderr, "  %d shorter events: %.1f ms; outside events: %.1f ms\n", n_small, small, to - from - in_events);
    }
    BenchApp* m_app;
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0, m_max = 0;
    int m_over50 = 0, m_over100 = 0;
};

// Runs the event loop until `done` holds or `limit_ms` passed; false on time-out.
template <class F>
bool spin_until(F done, int limit_ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        if (t.elapsed() > limit_ms) return false;
    }
    return true;
}

void spin_for(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

// ---- the reference: a plain QListWidget in icon mode ------------------------------------------

QListWidget* plain_list(QWidget* parent) {
    auto* list = new QListWidget(parent);
    list->setViewMode(QListView::IconMode);
    list->setResizeMode(QListView::Adjust);
    list->setMovement(QListView::Static);
    list->setSpacing(12);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setUniformItemSizes(true);
    list->setIconSize(QSize(150, 150));
    list->setGridSize(QSize(217, 240));
    return list;
}

QIcon plain_icon() {
    QPixmap pm(128, 128);
    pm.fill(QColor(0x1a, 0x36, 0x5d));
    return QIcon(pm);
}

// Fills a plain list with its names in batches, as the main window's grid is filled.
class PlainFiller {
public:
    explicit PlainFiller(QListWidget* list) : m_list(list), m_icon(plain_icon()) {
        m_timer.setInterval(kIntervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { batch(); });
    }
    void refill(const std::vector<int>& rows, const std::vector<QString>& names) {
        m_list->clear();
        m_queue.assign(rows.begin(), rows.end());
        m_names = &names;
        m_timer.stop();
        batch();
        m_timer.start();
    }
    bool filling() const { return !m_queue.empty(); }

private:
    void batch() {
        if (m_queue.empty()) {
            m_timer.stop();
            return;
        }
        for (int i = 0; i < kBatch && !m_queue.empty(); ++i) {
            const int row = m_queue.front();
            m_queue.pop_front();
            auto* it = new QListWidgetItem(m_icon, (*m_names)[static_cast<size_t>(row)] + QStringLiteral("\n[Steam]"));
            it->setData(Qt::UserRole, QStringLiteral("g%1").arg(row));
            m_list->addItem(it);
        }
        if (m_queue.empty()) m_timer.stop();
    }
    QListWidget* m_list;
    QIcon m_icon;
    QTimer m_timer;
    std::deque<int> m_queue;
    const std::vector<QString>* m_names = nullptr;
};

std::vector<QString> plain_names(int n) {
    static const char* words[] = {"Space", "Race", "Zorba", "Halo", "Élan", "City", "Portal", "Quest",
                                  "Dark", "Legends", "Battle", "Tetris", "Kingdom", "Shadow", "Night",
                                  "Star", "Wars", "Dragon", "Farm", "Simulator", "Royale", "Rising"};
    std::mt19937 rng(7);
    std::vector<QString> names;
    names.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        QString name;
        const int w = 1 + static_cast<int>(rng() % 3);
        for (int k = 0; k < w; ++k) name += QString::fromUtf8(words[rng() % std::size(words)]) + QLatin1Char(' ');
        names.push_back(name + QString::number(i % 97));
    }
    return names;
}

// ---- the main window --------------------------------------------------------------------------

// The main window over a copy of `db` (null, with the reason on the error output, when the user
// folders cannot be made).
std::unique_ptr<orvan::ui::OrvanThelis> main_window(const fs::path& db) {
    using namespace orvan;
    paths::AppPaths p = paths::resolve_paths(platform::os());
    if (const std::string err = paths::create_user_dirs(p); !err.empty()) {
        std::fprintf(stderr, "grid_timing: %s\n", err.c_str());
        return nullptr;
    }
    fs::copy_file(db, p.db_file, fs::copy_options::overwrite_existing);
    ui::AppContext ctx;
    ctx.paths = p;
    ctx.safe_mode = true;
    auto w = std::make_unique<ui::OrvanThelis>(ctx);
    w->resize(kWidth, kHeight);
    return w;
}

// ---- fill -------------------------------------------------------------------------------------

int fill(BenchApp& app, const std::string& mode, const std::string& arg) {
    StallWatch stalls(&app);
    std::unique_ptr<QWidget> window;
    std::function<bool()> filling;
    std::function<int()> count;
    std::function<void()> start;
    std::vector<QString> names;
    std::vector<int> rows;
    std::unique_ptr<PlainFiller> filler;
    if (mode == "main") {
        auto w = main_window(fs::absolute(arg));
        if (!w) return 1;
        auto* grid = w->grid();
        auto* ctl = w->grid_controller();
        app.watched = grid->viewport();
        filling = [ctl] { return ctl->filling(); };
        count = [grid] { return grid->count(); };
        auto* raw = w.get();
        start = [raw] { raw->apply_filters(false); };
        if (qEnvironmentVariableIsSet("BENCH_GRID_PHASES")) {
            // The parts of a pass over a complete grid, one at a time.
            spin_until([&] { return !ctl->filling(); }, 600000);
            QElapsedTimer p;
            p.start();
            const auto r = orvan::view::filter_pass(raw->games(), raw->library_view()->filter_inputs());
            const double pass = ms_since(p);
            p.restart();
            ctl->reload_grid(raw->filtered());
            const double reload_full = ms_since(p);
            p.restart();
            ctl->reload_grid(raw->filtered());
            const double reload_small = ms_since(p);
            // The rest of the fill given at once (what a fill without batches would cost in one go).
            p.restart();
            while (ctl->filling()) ctl->_lazy_fill_batch();
            const double rest_at_once = ms_since(p);
            ctl->reload_grid(raw->filtered());
            // BENCH_GRID_CLEARS=N: N more reloads of a grid filled at once (for a profiler).
            for (int i = 0; i < qEnvironmentVariableIntValue("BENCH_GRID_CLEARS"); ++i) {
                while (ctl->filling()) ctl->_lazy_fill_batch();
                QElapsedTimer c;
                c.start();
                ctl->reload_grid(raw->filtered());
                std::fprintf(stderr, "reload of a full grid: %.1f ms\n", ms_since(c));
            }
            p.restart();
            const int repeats = std::max(1, qEnvironmentVariableIntValue("BENCH_GRID_PHASES"));
            for (int i = 0; i < repeats; ++i) raw->apply_filters(false);
            std::fprintf(stderr, "phases: filter pass %.1f ms (%zu), reload of a full grid %.1f ms, of a grid of 120 %.1f ms, "
                                 "the rest of the fill at once %.1f ms, apply_filters over 120 %.1f ms\n",
                         pass, r.filtered.size(), reload_full, reload_small, rest_at_once, ms_since(p) / repeats);
            spin_until([&] { return !ctl->filling(); }, 600000);
        }
        window = std::move(w);
    } else {
        const int n = std::atoi(arg.c_str());
        names = plain_names(n);
        for (int i = 0; i < n; ++i) rows.push_back(i);
        window = std::make_unique<QWidget>();
        window->resize(kWidth, kHeight);
        auto* lay = new QVBoxLayout(window.get());
        auto* list = plain_list(window.get());
        lay->addWidget(list);
        filler = std::make_unique<PlainFiller>(list);
        app.watched = list->viewport();
        filling = [&filler] { return filler->filling(); };
        count = [list] { return list->count(); };
        start = [&filler, &rows, &names] { filler->refill(rows, names); };
    }
    app.clock.start();
    window->show();
    if (!spin_until([&] { return app.paints > 0; }, 60000)) {
        std::fprintf(stderr, "grid_timing: no painted frame after 60 s\n");
        return 1;
    }
    spin_for(200);
    const int limit_s = std::atoi(qEnvironmentVariable("BENCH_GRID_LIMIT_S", QStringLiteral("600")).toUtf8().constData());
    const int items_before = count();
    const long rss_before = rss_kib();
    QElapsedTimer t;
    stalls.start();
    t.start();
    start();
    const bool done = spin_until([&] { return !filling(); }, limit_s * 1000);
    const int paints_before = app.paints;
    spin_until([&] { return app.paints > paints_before; }, 2000);
    const double total = ms_since(t);
    stalls.stop();
    const long rss_after = rss_kib();
    const int grown = count() - items_before;
    const double bytes_per_item = grown > 0 ? static_cast<double>(rss_after - rss_before) * 1024.0 / grown : 0;
    // The cost of one frame of the grid (BENCH_GRID_REPAINTS frames, painted at once).
    double frame_ms = -1;
    if (const int frames = qEnvironmentVariableIntValue("BENCH_GRID_REPAINTS"); frames > 0) {
        QElapsedTimer f;
        f.start();
        for (int i = 0; i < frames; ++i) app.watched->repaint();
        frame_ms = ms_since(f) / frames;
    }
    std::printf("{\"mode\": \"%s\", \"items\": %d, \"ms\": %.1f, \"max_stall_ms\": %.1f, \"stalls_over_50\": %d, "
                "\"stalls_over_100\": %d, \"complete\": %s, \"frame_ms\": %.2f, \"bytes_per_item\": %.0f}\n",
                mode.c_str(), count(), total, stalls.max_ms(), stalls.over50(), stalls.over100(),
                done ? "true" : "false", frame_ms, bytes_per_item);
    std::fflush(stdout);
    return 0;
}

// ---- keys -------------------------------------------------------------------------------------

#ifdef ORVAN_BENCH_XTEST
int keys(BenchApp& app, const std::string& mode, const std::string& arg) {
    Display* dpy = XOpenDisplay(nullptr);
    int ev = 0, er = 0, maj = 0, min = 0;
    if (!dpy || !XTestQueryExtension(dpy, &ev, &er, &maj, &min)) {
        std::fprintf(stderr, "grid_timing: no X server with XTest\n");
        return 1;
    }
    std::unique_ptr<QWidget> window;
    QLineEdit* field = nullptr;
    std::function<bool()> filling;
    std::vector<QString> names, lowered;
    std::unique_ptr<PlainFiller> filler;
    if (mode == "main") {
        auto w = main_window(fs::absolute(arg));
        if (!w) return 1;
        field = w->top_bar()->search();
        app.watched = w->grid()->viewport();
        auto* ctl = w->grid_controller();
        filling = [ctl] { return ctl->filling(); };
        window = std::move(w);
    } else {
        const int n = std::atoi(arg.c_str());
        names = plain_names(n);
        for (const QString& s : names) lowered.push_back(s.toLower());
        window = std::make_unique<QWidget>();
        window->resize(kWidth, kHeight);
        auto* lay = new QVBoxLayout(window.get());
        field = new QLineEdit(window.get());
        lay->addWidget(field);
        auto* list = plain_list(window.get());
        lay->addWidget(list);
        filler = std::make_unique<PlainFiller>(list);
        app.watched = list->viewport();
        filling = [&filler] { return filler->filling(); };
        auto refilter = [&filler, &names, &lowered](const QString& text) {
            const QString q = text.trimmed().toLower();
            std::vector<int> rows;
            for (size_t i = 0; i < lowered.size(); ++i)
                if (q.isEmpty() || lowered[i].contains(q)) rows.push_back(static_cast<int>(i));
            filler->refill(rows, names);
        };
        QObject::connect(field, &QLineEdit::textChanged, refilter);
        refilter(QString());
    }
    int changes = 0;
    double changed_at = -1;  // when the text last changed, taken in the change itself
    QObject::connect(field, &QLineEdit::textChanged, [&] {
        ++changes;
        changed_at = ms_since(app.clock);
    });
    app.clock.start();
    window->show();
    window->activateWindow();
    if (!spin_until([&] { return app.paints > 0 && window->isActiveWindow(); }, 60000)) {
        // Without a window manager activation may never be reported: the focus is set below.
    }
    spin_until([&] { return !filling(); }, 120000);
    field->setFocus();
    XSetInputFocus(dpy, static_cast<Window>(window->winId()), RevertToParent, CurrentTime);
    XSync(dpy, False);
    spin_for(300);

    std::vector<KeySym> seq;
    for (int round = 0; round < 3; ++round) {
        for (const char* k : {"d", "r", "a", "g", "o", "n"}) seq.push_back(XStringToKeysym(k));
        for (int i = 0; i < 6; ++i) seq.push_back(XK_BackSpace);
    }
    StallWatch stalls(&app);
    stalls.start();
    std::vector<double> lat;
    int lost = 0;
    for (KeySym sym : seq) {
        const KeyCode code = XKeysymToKeycode(dpy, sym);
        const int before = changes;
        const double sent = ms_since(app.clock);
        XTestFakeKeyEvent(dpy, code, True, CurrentTime);
        XTestFakeKeyEvent(dpy, code, False, CurrentTime);
        XFlush(dpy);
        // The change and the paint that follows it may both happen inside one turn of the wait:
        // the change's own time is compared, not the time the wait saw it.
        const bool ok = spin_until([&] { return changes > before && app.last_paint_end > changed_at; }, 5000);
        if (ok)
            lat.push_back(app.last_paint_end - sent);
        else
            ++lost;
        spin_for(120);  // a typing pace: the fill goes on between keys
    }
    stalls.stop();
    std::sort(lat.begin(), lat.end());
    const double median = lat.empty() ? -1 : lat[lat.size() / 2];
    const double max = lat.empty() ? -1 : lat.back();
    std::printf("{\"mode\": \"%s\", \"keys\": %zu, \"lost\": %d, \"median_ms\": %.1f, \"max_ms\": %.1f, "
                "\"max_stall_ms\": %.1f, \"stalls_over_50\": %d}\n",
                mode.c_str(), lat.size(), lost, median, max, stalls.max_ms(), stalls.over50());
    std::fflush(stdout);
    XCloseDisplay(dpy);
    return 0;
}
#endif

int usage() {
    std::fprintf(stderr, "usage: grid_timing fill|keys main GAMES_JSON | fill|keys reference N\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return usage();
    const std::string what = argv[1], mode = argv[2];
    const std::string arg = mode == "main" ? fs::absolute(argv[3]).string() : std::string(argv[3]);
    if ((what != "fill" && what != "keys") || (mode != "main" && mode != "reference")) return usage();
    PrivateEnv env("orvan-grid");
    if (what == "fill" && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchApp app(argc, argv);
    if (what == "fill") return fill(app, mode, arg);
#ifdef ORVAN_BENCH_XTEST
    return keys(app, mode, arg);
#else
    std::fprintf(stderr, "grid_timing: built without XTest\n");
    return 1;
#endif
}
