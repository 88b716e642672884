/*
 * Owns one OpenAL filter name from Generate to Reset and sets it up from a FilterSettings. Moves
 * hand the name over through Release, which leaves the source empty.
 */
#include "openal/filter_object.h"

#include <AL/efx.h>

#include "openal/al_capabilities.h"
#include "openal/al_error.h"

namespace ostrel {

FilterObject& FilterObject::operator=(FilterObject&& other) noexcept {
    if (this != &other) {
        Reset();
        name_ = other.Release();
    }
    return *this;
}

FilterObject FilterObject::Generate() {
    const AlCapabilities& caps = Capabilities();
    if (!caps.efxAvailable) return {};
    ALuint name = 0;
    if (!AlSucceeds([&] { caps.efx.genFilters(1, &name); })) return {};
    return FilterObject(name);
}

bool FilterObject::SetType(ALint type) {
    const EfxEntryPoints& e = Capabilities().efx;
    if (name_ == 0 || e.isFilter == nullptr) return false;
    if (e.isFilter(name_) != AL_TRUE) return true;
    return AlSucceeds([&] { e.filteri(name_, AL_FILTER_TYPE, type); });
}

bool FilterObject::Configure(const FilterSettings& settings) {
    // The type goes first because it decides which parameters a filter accepts in EFX.
    if (!SetType(settings.type)) return false;
    const EfxEntryPoints& e = Capabilities().efx;
    // Only the first gainCount entries count: 2 for a low-pass kind, 3 for band-pass, and 0 for a
    // number that is no kind, which leaves the loop unentered.
    for (std::size_t i = 0; i < settings.gainCount; ++i) {
        e.filterf(name_, settings.gains[i].parameter, settings.gains[i].value);
    }
    return true;
}

void FilterObject::Reset() {
    if (name_ == 0) return;
    const EfxEntryPoints& e = Capabilities().efx;
    if (e.deleteFilters != nullptr) e.deleteFilters(1, &name_);
    // Cleared even without the entry point, so a later Reset does nothing.
    name_ = 0;
}

ALuint FilterObject::Release() {
    const ALuint name = name_;
    name_ = 0;
    return name;
}

}  // namespace ostrel
