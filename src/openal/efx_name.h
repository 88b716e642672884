#pragma once

#include <AL/al.h>

#include "openal/al_capabilities.h"
#include "openal/al_error.h"

namespace ostrel {

/// One OpenAL EFX object name (an effect, a filter or an auxiliary effect
/// slot), deleted with its holder through the entry point `Delete` of the
/// capability record. Empty (name 0) when it holds none. Move-only; never
/// throws.
///
/// The entry points are members of the capability record, not plain
/// functions, because EFX is reached only through what the probe fetched:
/// a driver without it leaves them null, and a null one is never called.
template <auto EfxEntryPoints::*Generate, auto EfxEntryPoints::*Delete>
class EfxName {
public:
    EfxName() = default;
    ~EfxName() { Reset(); }
    EfxName(EfxName&& other) noexcept : name_(other.Release()) {}
    EfxName& operator=(EfxName&& other) noexcept {
        if (this != &other) {
            Reset();
            name_ = other.Release();
        }
        return *this;
    }
    EfxName(const EfxName&) = delete;
    EfxName& operator=(const EfxName&) = delete;

    /// A new name. Empty when the entry point is missing or OpenAL refuses;
    /// the error OpenAL raised is read away, so it is not the caller's.
    static EfxName Make() {
        const EfxEntryPoints& e = Capabilities().efx;
        if (e.*Generate == nullptr || e.*Delete == nullptr) return {};
        ALuint name = 0;
        if (!AlSucceeds([&] { (e.*Generate)(1, &name); })) return {};
        return EfxName(name);
    }

    ALuint Name() const { return name_; }
    explicit operator bool() const { return name_ != 0; }

    /// Deletes the object now; the holder is empty afterwards.
    void Reset() {
        if (name_ == 0) return;
        const auto remove = Capabilities().efx.*Delete;
        if (remove != nullptr) remove(1, &name_);
        name_ = 0;
    }

private:
    explicit EfxName(ALuint name) : name_(name) {}

    ALuint Release() {
        const ALuint name = name_;
        name_ = 0;
        return name;
    }

    ALuint name_ = 0;
};

using EffectName = EfxName<&EfxEntryPoints::genEffects, &EfxEntryPoints::deleteEffects>;
using FilterName = EfxName<&EfxEntryPoints::genFilters, &EfxEntryPoints::deleteFilters>;
using EffectSlotName =
    EfxName<&EfxEntryPoints::genAuxiliaryEffectSlots, &EfxEntryPoints::deleteAuxiliaryEffectSlots>;

}  // namespace ostrel
