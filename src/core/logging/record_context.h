#pragma once
// What a log record carries beyond spdlog's own fields, visible to the formatters while the
// record is written (records are formatted on the logging thread, synchronously).

#include <string>

namespace orvan::log::detail {
extern thread_local const std::string* t_current_exc;
}
