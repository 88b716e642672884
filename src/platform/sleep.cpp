#include "platform/sleep.h"

#include <ctime>

namespace ostrel::platform {

// The runtime's forced end cancels a worker inside this sleep and unwinds
// past this frame without running its epilogue. Under AddressSanitizer the
// frame's red zones would stay poisoned on the worker's stack, and the next
// landing pad that reuses that stack would be reported as an overflow; so
// this one frame, whose only locals are the two times nanosleep fills, is
// built without them.
#if defined(__SANITIZE_ADDRESS__)
__attribute__((no_sanitize_address))
#endif
void SleepMilliseconds(unsigned milliseconds) {
    timespec request{static_cast<time_t>(milliseconds / 1000),
                     static_cast<long>(milliseconds % 1000) * 1000000L};
    timespec remaining{};
    // Resume after signals so the caller gets at least the time it asked for.
    while (nanosleep(&request, &remaining) != 0) request = remaining;
}

}  // namespace ostrel::platform
