#pragma once

namespace ostrel::platform {

/// Yields the processor for about `milliseconds` (possibly longer).
void SleepMilliseconds(unsigned milliseconds);

}  // namespace ostrel::platform
