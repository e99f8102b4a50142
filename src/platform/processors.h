#pragma once
// How many processors this process may run on: the ones its affinity allows (a container or
// `taskset` may allow fewer than the machine has), at least 1. Any thread.

namespace orvan::platform {

unsigned usable_processors();

}  // namespace orvan::platform
