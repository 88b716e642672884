#pragma once

namespace ostrel {

/// How distance attenuates a source, numbered as
/// AudioDevice::SetDistanceModel() takes them. The numbers are part of the
/// interface and never change.
enum DistanceModel : int {
    DistanceNone = 0,
    DistanceInverse = 1,
    DistanceInverseClamped = 2,
    DistanceLinear = 3,
    DistanceLinearClamped = 4,
    DistanceExponent = 5,
    DistanceExponentClamped = 6,
};

/// How many models there are: the valid numbers are 0 to DistanceModelCount - 1.
inline constexpr int DistanceModelCount = 7;

/// A name for people ("inverse clamped"), or null for a number that is no
/// model. Thread safety: any thread.
constexpr const char* DistanceModelName(int model) noexcept {
    constexpr const char* Names[DistanceModelCount] = {
        "none",           "inverse",  "inverse clamped",  "linear",
        "linear clamped", "exponent", "exponent clamped",
    };
    return model >= 0 && model < DistanceModelCount ? Names[model] : nullptr;
}

}  // namespace ostrel
