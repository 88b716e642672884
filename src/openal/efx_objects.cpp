/*
 * Creates and deletes EFX effects and filters as bare names, which the caller owns and must
 * delete.
 */
#include "openal/efx_objects.h"

#include "openal/al_capabilities.h"
#include "openal/al_error.h"

namespace ostrel {

bool CreateEffect(ALuint* out, ALint type) {
    const EfxEntryPoints& e = Capabilities().efx;
    // All three entry points are checked before anything is generated, so a new effect can be
    // deleted again if its type is refused.
    if (out == nullptr || e.genEffects == nullptr || e.effecti == nullptr ||
        e.deleteEffects == nullptr) {
        return false;
    }
    if (!AlSucceeds([&] { e.genEffects(1, out); })) return false;
    if (AlSucceeds([&] { e.effecti(*out, AL_EFFECT_TYPE, type); })) return true;
    // The name exists but has not taken the type, so it is deleted and `*out` goes back to 0.
    e.deleteEffects(1, out);
    *out = 0;
    return false;
}

void DeleteEffects(const ALuint* names, ALsizei count) {
    const EfxEntryPoints& e = Capabilities().efx;
    if (names == nullptr || e.deleteEffects == nullptr) return;
    e.deleteEffects(count, names);
}

bool CreateFilter(ALuint* out, ALint type, ALfloat gain, ALfloat secondGain) {
    const AlCapabilities& caps = Capabilities();
    if (!caps.efxAvailable || out == nullptr) return false;
    const EfxEntryPoints& e = caps.efx;
    if (!AlSucceeds([&] { e.genFilters(1, out); })) return false;
    if (e.isFilter(*out) == AL_TRUE) {
        if (!AlSucceeds([&] { e.filteri(*out, AL_FILTER_TYPE, type); })) return false;
    }
    e.filterf(*out, 1, gain);
    e.filterf(*out, 2, secondGain);
    // One check covers both gains, because OpenAL keeps the first error until alGetError reads it.
    return alGetError() == AL_NO_ERROR;
}

}  // namespace ostrel
