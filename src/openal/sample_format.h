#pragma once

namespace ostrel {

/// The OpenAL buffer format for `channels` samples of `bits` integer bits or
/// `floatBits` float bits (give one width, 0 for the other); 0 when none fits.
/// Multi-channel and float formats are offered only when the driver reports
/// the extension, which is asked on every call (the context must be current).
int LookupSampleFormat(int channels, int bits, int floatBits);

}  // namespace ostrel
