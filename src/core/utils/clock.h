#pragma once
// Local date and time texts in the layouts the program writes. Pure functions, any thread.

#include <chrono>
#include <string>

namespace orvan::clock {

using TimePoint = std::chrono::system_clock::time_point;

// strftime over local time ("%Y-%m-%d %H:%M:%S", …).
std::string format_local(TimePoint t, const char* layout);
// Python's datetime.now().isoformat(): "2026-12-20T20:32:15.123456" (fraction omitted when 0).
std::string iso_local(TimePoint t);
// "2026-12-20 20:32:15,123": the log line's time.
std::string log_time(TimePoint t);
// Seconds since 1970-01-01 UTC.
long long unix_seconds(TimePoint t);

}  // namespace orvan::clock
