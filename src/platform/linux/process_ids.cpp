/*
 * Asks the kernel for the ids of the calling process and thread, as long.
 */
#include "platform/process_ids.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace orvan::platform {

long current_process_id() {
    return static_cast<long>(::getpid());
}

long current_thread_id() {
    return static_cast<long>(syscall(SYS_gettid));
}

}  // namespace orvan::platform
