#pragma once
// Ids of the running process and of the calling thread as the system numbers them (the kernel's
// thread id off Windows), for log records. Any thread; no lock.

namespace orvan::platform {

long current_process_id();
long current_thread_id();

}  // namespace orvan::platform
