#include "platform/sleep.h"

#include <ctime>

namespace ostrel::platform {

void SleepMilliseconds(unsigned milliseconds) {
    timespec request{static_cast<time_t>(milliseconds / 1000),
                     static_cast<long>(milliseconds % 1000) * 1000000L};
    timespec remaining{};
    // Resume after signals so the caller gets at least the time it asked for.
    while (nanosleep(&request, &remaining) != 0) request = remaining;
}

}  // namespace ostrel::platform
