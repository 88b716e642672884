#pragma once

namespace ostrel {

/// The kinds of direct filter, numbered as SoundSource::SetDirectFilter()
/// takes them. The numbers are part of the interface and never change.
enum FilterKind : int {
    FilterLowpass = 0,   ///< low-pass (AL_FILTER_LOWPASS): gain and high-frequency gain
    FilterHighpass = 1,  ///< high-pass (AL_FILTER_HIGHPASS): gain and low-frequency gain
    FilterBandpass = 2,  ///< band-pass (AL_FILTER_BANDPASS): gain, low- and high-frequency gain
};

/// How many filter kinds there are: the valid kinds are 0 to FilterKindCount - 1.
inline constexpr int FilterKindCount = 3;

/// A name for people ("low-pass"), or null for a number that is no filter
/// kind. Thread safety: any thread.
constexpr const char* FilterKindName(int kind) noexcept {
    constexpr const char* Names[FilterKindCount] = {"low-pass", "high-pass", "band-pass"};
    return kind >= 0 && kind < FilterKindCount ? Names[kind] : nullptr;
}

}  // namespace ostrel
