#include "platform/process_ids.h"

#include <windows.h>

namespace orvan::platform {

long current_process_id() {
    return static_cast<long>(GetCurrentProcessId());
}

long current_thread_id() {
    return static_cast<long>(GetCurrentThreadId());
}

}  // namespace orvan::platform
