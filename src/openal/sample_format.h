#pragma once

namespace ostrel {

/// The OpenAL buffer format for `channels` samples of `bits` integer bits or
/// `floatBits` float bits (give one width, 0 for the other); 0 when none fits.
/// Multi-channel and float formats are offered only when the driver reports
/// the extension, which is asked on every call (the context must be current).
int LookupSampleFormat(int channels, int bits, int floatBits);

/// What an OpenAL buffer format of the table above holds, as
/// LookupSampleFormat's arguments: channels, and one width. All zero for a
/// format that is not in the table. Asks the driver nothing.
struct FormatLayout {
    int channels = 0;
    int bits = 0;
    int floatBits = 0;
};
FormatLayout LayoutOfSampleFormat(int format);

}  // namespace ostrel
