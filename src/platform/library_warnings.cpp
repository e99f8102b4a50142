#include "platform/library_warnings.h"

#include <mutex>
#include <string>

#ifdef ORVAN_HAVE_LIBSECRET
#include <glib.h>
#endif

namespace orvan::platform {

namespace {
std::mutex g_sink_mutex;
LibraryWarningSink g_sink;
}  // namespace

void report_library_warning(std::string_view location, std::string_view message) {
    LibraryWarningSink sink;
    {
        std::lock_guard lock(g_sink_mutex);
        sink = g_sink;
    }
    if (!sink) return;
    try {
        sink(location, message);
    } catch (...) {
        // a failing sink must not take the library's thread down
    }
}

namespace {

#ifdef ORVAN_HAVE_LIBSECRET
// GLib's structured writer: warnings and criticals go to the sink, the rest (and a fatal error,
// after the sink) to GLib's own writer.
GLogWriterOutput glib_writer(GLogLevelFlags level, const GLogField* fields, gsize n_fields,
                             gpointer) {
    if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) {
        std::string domain, message, file, line;
        for (gsize i = 0; i < n_fields; ++i) {
            const std::string_view key = fields[i].key;
            const auto* value = static_cast<const char*>(fields[i].value);
            if (!value) continue;
            const std::string text = fields[i].length < 0
                                         ? std::string(value)
                                         : std::string(value, static_cast<size_t>(fields[i].length));
            if (key == "GLIB_DOMAIN") domain = text;
            else if (key == "MESSAGE") message = text;
            else if (key == "CODE_FILE") file = text;
            else if (key == "CODE_LINE") line = text;
        }
        if (domain.empty()) domain = "GLib";
        const std::string location = file.empty() ? domain : file + ":" + line;
        report_library_warning(location, file.empty() ? message : domain + " : " + message);
        if (!(level & G_LOG_LEVEL_ERROR)) return G_LOG_WRITER_HANDLED;
    }
    return g_log_writer_default(level, fields, n_fields, nullptr);
}
#endif

}  // namespace

void route_library_warnings(LibraryWarningSink sink) {
    {
        std::lock_guard lock(g_sink_mutex);
        g_sink = std::move(sink);
    }
    static std::once_flag installed;
    std::call_once(installed, [] {
#ifdef ORVAN_HAVE_LIBSECRET
        // GLib accepts one writer per process, set before anything logs.
        g_log_set_writer_func(glib_writer, nullptr, nullptr);
#endif
    });
}

}  // namespace orvan::platform
