#pragma once

#include <AL/al.h>

#include "openal/filter_settings.h"

namespace ostrel {

/// An OpenAL filter name, deleted with the object. Empty (name 0) when it
/// holds none. Move-only; never throws.
class FilterObject {
public:
    FilterObject() = default;
    ~FilterObject() { Reset(); }
    FilterObject(FilterObject&& other) noexcept : name_(other.Release()) {}
    FilterObject& operator=(FilterObject&& other) noexcept;
    FilterObject(const FilterObject&) = delete;
    FilterObject& operator=(const FilterObject&) = delete;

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

    ALuint Name() const { return name_; }
    explicit operator bool() const { return name_ != 0; }
    /// Deletes the filter now; the object is empty afterwards.
    void Reset();

private:
    explicit FilterObject(ALuint name) : name_(name) {}
    ALuint Release();

    ALuint name_ = 0;
};

}  // namespace ostrel
