#pragma once

namespace ostrel {

/// How distance attenuates a source, numbered as
/// AudioDevice::SetDistanceModel() takes them. The numbers are part of the
/// interface and never change.
enum DistanceModel : int {
    /// No attenuation by distance (AL_NONE).
    DistanceNone = 0,
    /// Gain falls as reference / (reference + roll-off * (distance -
    /// reference)) (AL_INVERSE_DISTANCE).
    DistanceInverse = 1,
    /// DistanceInverse with the distance clamped to reference..maximum
    /// (AL_INVERSE_DISTANCE_CLAMPED, OpenAL's default).
    DistanceInverseClamped = 2,
    /// Gain falls linearly from the reference to the maximum distance
    /// (AL_LINEAR_DISTANCE).
    DistanceLinear = 3,
    /// DistanceLinear with the distance clamped to reference..maximum
    /// (AL_LINEAR_DISTANCE_CLAMPED).
    DistanceLinearClamped = 4,
    /// Gain falls as (distance / reference) to the power -roll-off
    /// (AL_EXPONENT_DISTANCE).
    DistanceExponent = 5,
    /// DistanceExponent with the distance clamped to reference..maximum
    /// (AL_EXPONENT_DISTANCE_CLAMPED).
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
