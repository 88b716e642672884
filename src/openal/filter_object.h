#pragma once

#include <AL/al.h>

#include "openal/efx_name.h"
#include "openal/filter_settings.h"

namespace ostrel {

/// An OpenAL filter name, deleted with the object. Empty (name 0) when it
/// holds none. Move-only; never throws.
class FilterObject {
public:
    FilterObject() = default;

    /// A new filter name, of OpenAL's null type. Empty when EFX is
    /// unavailable or OpenAL refuses.
    static FilterObject Generate();

    /// Gives the filter the type of `settings`, then its gains. False when
    /// OpenAL refuses the type; refused gains are not reported (a driver
    /// that refuses one keeps its own value, which is no worse than unset).
    /// The type is set only on a name OpenAL knows as a filter.
    bool Configure(const FilterSettings& settings);
    /// Sets only the type, on a name OpenAL knows as a filter; false when
    /// OpenAL refuses it.
    bool SetType(ALint type);

    ALuint Name() const { return name_.Name(); }
    explicit operator bool() const { return static_cast<bool>(name_); }
    /// Deletes the filter now; the object is empty afterwards.
    void Reset() { name_.Reset(); }

private:
    FilterName name_;
};

}  // namespace ostrel
