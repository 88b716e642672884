#pragma once

#include <AL/al.h>

#include <array>
#include <cstddef>

namespace ostrel {

/// What a direct-filter kind (FilterKind) is in OpenAL: its filter type and
/// the gains a source's filter of that kind is given, in the order they are set.
struct FilterSettings {
    struct Gain {
        ALenum parameter;
        float value;
    };
    ALint type;
    std::array<Gain, 3> gains;
    std::size_t gainCount;
};

/// The settings of `kind`. A number that is no kind gets a low-pass filter
/// with no gains set, so OpenAL's own (which pass everything) apply: hosts
/// have always been able to pass such a number and get a filter that
/// changes nothing.
const FilterSettings& SettingsForFilterKind(int kind);

}  // namespace ostrel
