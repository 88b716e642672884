/*
 * Creates an OpenAL filter name and then shapes it: Configure goes through SetType first and
 * writes the gains after that.
 */
#include "openal/filter_object.h"

#include <AL/efx.h>

#include "openal/al_capabilities.h"
#include "openal/al_error.h"

namespace ostrel {

FilterObject FilterObject::Generate() {
    if (!Capabilities().efxAvailable) return {};
    FilterObject filter;
    filter.name_ = FilterName::Make();
    return filter;
}

bool FilterObject::SetType(ALint type) {
    const EfxEntryPoints& e = Capabilities().efx;
    const ALuint name = Name();
    if (name == 0 || e.isFilter == nullptr) return false;
    if (e.isFilter(name) != AL_TRUE) return true;
    return AlSucceeds([&] { e.filteri(name, AL_FILTER_TYPE, type); });
}

bool FilterObject::Configure(const FilterSettings& settings) {
    // The type comes first because a filter of the null type accepts no gain parameters.
    if (!SetType(settings.type)) return false;
    const EfxEntryPoints& e = Capabilities().efx;
    // With a gainCount of 0 only the type is set.
    for (std::size_t i = 0; i < settings.gainCount; ++i) {
        e.filterf(Name(), settings.gains[i].parameter, settings.gains[i].value);
    }
    return true;
}

}  // namespace ostrel
