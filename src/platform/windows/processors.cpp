#include "platform/processors.h"

#include <windows.h>

#include <algorithm>
#include <bit>
#include <thread>

namespace orvan::platform {

unsigned usable_processors() {
    DWORD_PTR process_mask = 0, system_mask = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) && process_mask)
        return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process_mask)));
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace orvan::platform
