#pragma once

#include <cstddef>

namespace ostrel::formats {

/// How a parameter reaches the driver.
enum class EfxValueType {
    Float,    ///< alEffectf
    Integer,  ///< alEffecti: a whole number, or a flag as 0 or 1
    Vector,   ///< alEffectfv with three floats
};

/// One EFX parameter the library sets, as data. The numbers are EFX's own,
/// written out because this layer sees no OpenAL header; the openal layer's
/// tests hold them, and the ranges, to AL/efx.h.
struct EfxParameter {
    int number;        ///< EFX's parameter number (AL_REVERB_DENSITY is 1)
    const char* name;  ///< for people and for ostrel-play --effect: "decay"
    EfxValueType type;
    /// What the library sets. A whole number for an Integer; a Vector is
    /// given it in each of its three components, as EFX writes its pan
    /// defaults.
    float value;
    /// EFX's range; for a Vector, the range of its length (0 to 1).
    float minimum;
    float maximum;
    const char* unit;  ///< "s", "Hz", ...; empty for a plain number
};

/// Every parameter of one effect kind, and what a new effect of the kind
/// holds in each.
struct EffectDefaults {
    unsigned effectIndex;  ///< an EffectIndex
    /// In the order the library sets them, which is EFX's order but for the
    /// reverb's room rolloff and the echo's spread (each one place earlier).
    const EfxParameter* parameters;
    std::size_t parameterCount;
    /// The library sets the values on every new effect of the kind; the
    /// kinds a source can attach (IsAttachableEffect()). For the others the
    /// values are EFX's defaults, which OpenAL gives a new effect, and the
    /// library sets nothing.
    bool librarySettings;
};

/// The parameters of the effect kind `index`; null for a number that is no
/// kind. Thread safety: any thread.
const EffectDefaults* ParametersOfEffect(unsigned index);

/// The settings of the effect kind `index`; null for a kind that has none,
/// which is a kind the library cannot attach. Thread safety: any thread.
const EffectDefaults* DefaultsForEffect(unsigned index);

/// The parameter `number` of the kind `index`; null when the kind has no
/// such parameter. Thread safety: any thread.
const EfxParameter* FindEffectParameter(unsigned index, int number);

/// The gains a source's direct filter of one kind is given.
struct FilterDefaults {
    int filterKind;  ///< a FilterKind
    /// In the order the library sets them; numbered 1 to gainCount.
    const EfxParameter* gains;
    std::size_t gainCount;
};

/// The gains of the filter kind `kind`; null for a number that is no kind.
/// Thread safety: any thread.
const FilterDefaults* DefaultsForFilter(int kind);

}  // namespace ostrel::formats
