#include "openal/al_capabilities.h"

#include <iterator>

namespace ostrel {

namespace {

AlCapabilities record;
int fetchCount = 0;

void* DefaultLookup(const char* name) { return alGetProcAddress(name); }

template <typename Fn>
void Fetch(ProcLookup lookup, const char* name, Fn& slot) {
    ++fetchCount;
    slot = reinterpret_cast<Fn>(lookup(name));
}

constexpr ALint EffectTypes[EffectIndexCount] = {
    AL_EFFECT_REVERB,         AL_EFFECT_EAXREVERB,      AL_EFFECT_CHORUS,
    AL_EFFECT_DISTORTION,     AL_EFFECT_ECHO,           AL_EFFECT_FLANGER,
    AL_EFFECT_FREQUENCY_SHIFTER, AL_EFFECT_VOCAL_MORPHER, AL_EFFECT_PITCH_SHIFTER,
    AL_EFFECT_RING_MODULATOR, AL_EFFECT_AUTOWAH,        AL_EFFECT_COMPRESSOR,
    AL_EFFECT_EQUALIZER,
};

constexpr ALint FilterTypes[FilterKindCount] = {AL_FILTER_LOWPASS, AL_FILTER_HIGHPASS,
                                                AL_FILTER_BANDPASS};

}  // namespace

AlCapabilities& Capabilities() { return record; }

int EfxFetchCount() { return fetchCount; }

bool ProbeContext(ALCcontext* context) {
    if (context == nullptr) return false;
    if (alcGetContextsDevice(context) == nullptr) return false;
    record.auxSendCountKnown = true;
    return true;
}

bool LoadEfx(ALCdevice* device, ProcLookup lookup) {
    if (record.efxAvailable) return true;
    if (alcIsExtensionPresent(device, "ALC_EXT_EFX") != ALC_TRUE) return false;
    if (lookup == nullptr) lookup = &DefaultLookup;

    EfxEntryPoints& e = record.efx;
    Fetch(lookup, "alGenEffects", e.genEffects);
    Fetch(lookup, "alDeleteEffects", e.deleteEffects);
    Fetch(lookup, "alIsEffect", e.isEffect);
    Fetch(lookup, "alEffecti", e.effecti);
    Fetch(lookup, "alEffectiv", e.effectiv);
    Fetch(lookup, "alEffectf", e.effectf);
    Fetch(lookup, "alEffectfv", e.effectfv);
    Fetch(lookup, "alGetEffecti", e.getEffecti);
    Fetch(lookup, "alGetEffectiv", e.getEffectiv);
    Fetch(lookup, "alGetEffectf", e.getEffectf);
    Fetch(lookup, "alGetEffectfv", e.getEffectfv);
    Fetch(lookup, "alGenFilters", e.genFilters);
    Fetch(lookup, "alDeleteFilters", e.deleteFilters);
    Fetch(lookup, "alIsFilter", e.isFilter);
    Fetch(lookup, "alFilteri", e.filteri);
    Fetch(lookup, "alFilteriv", e.filteriv);
    Fetch(lookup, "alFilterf", e.filterf);
    Fetch(lookup, "alFilterfv", e.filterfv);
    Fetch(lookup, "alGetFilteri", e.getFilteri);
    Fetch(lookup, "alGetFilteriv", e.getFilteriv);
    Fetch(lookup, "alGetFilterf", e.getFilterf);
    Fetch(lookup, "alGetFilterfv", e.getFilterfv);
    Fetch(lookup, "alGenAuxiliaryEffectSlots", e.genAuxiliaryEffectSlots);
    Fetch(lookup, "alDeleteAuxiliaryEffectSlots", e.deleteAuxiliaryEffectSlots);
    Fetch(lookup, "alIsAuxiliaryEffectSlot", e.isAuxiliaryEffectSlot);
    Fetch(lookup, "alAuxiliaryEffectSloti", e.auxiliaryEffectSloti);
    Fetch(lookup, "alAuxiliaryEffectSlotiv", e.auxiliaryEffectSlotiv);
    Fetch(lookup, "alAuxiliaryEffectSlotf", e.auxiliaryEffectSlotf);
    Fetch(lookup, "alAuxiliaryEffectSlotfv", e.auxiliaryEffectSlotfv);
    Fetch(lookup, "alGetAuxiliaryEffectSloti", e.getAuxiliaryEffectSloti);
    Fetch(lookup, "alGetAuxiliaryEffectSlotiv", e.getAuxiliaryEffectSlotiv);
    Fetch(lookup, "alGetAuxiliaryEffectSlotf", e.getAuxiliaryEffectSlotf);
    Fetch(lookup, "alGetAuxiliaryEffectSlotfv", e.getAuxiliaryEffectSlotfv);

    const void* all[] = {
        reinterpret_cast<const void*>(e.genEffects), reinterpret_cast<const void*>(e.deleteEffects),
        reinterpret_cast<const void*>(e.isEffect), reinterpret_cast<const void*>(e.effecti),
        reinterpret_cast<const void*>(e.effectiv), reinterpret_cast<const void*>(e.effectf),
        reinterpret_cast<const void*>(e.effectfv), reinterpret_cast<const void*>(e.getEffecti),
        reinterpret_cast<const void*>(e.getEffectiv), reinterpret_cast<const void*>(e.getEffectf),
        reinterpret_cast<const void*>(e.getEffectfv), reinterpret_cast<const void*>(e.genFilters),
        reinterpret_cast<const void*>(e.deleteFilters), reinterpret_cast<const void*>(e.isFilter),
        reinterpret_cast<const void*>(e.filteri), reinterpret_cast<const void*>(e.filteriv),
        reinterpret_cast<const void*>(e.filterf), reinterpret_cast<const void*>(e.filterfv),
        reinterpret_cast<const void*>(e.getFilteri), reinterpret_cast<const void*>(e.getFilteriv),
        reinterpret_cast<const void*>(e.getFilterf), reinterpret_cast<const void*>(e.getFilterfv),
        reinterpret_cast<const void*>(e.genAuxiliaryEffectSlots),
        reinterpret_cast<const void*>(e.deleteAuxiliaryEffectSlots),
        reinterpret_cast<const void*>(e.isAuxiliaryEffectSlot),
        reinterpret_cast<const void*>(e.auxiliaryEffectSloti),
        reinterpret_cast<const void*>(e.auxiliaryEffectSlotiv),
        reinterpret_cast<const void*>(e.auxiliaryEffectSlotf),
        reinterpret_cast<const void*>(e.auxiliaryEffectSlotfv),
        reinterpret_cast<const void*>(e.getAuxiliaryEffectSloti),
        reinterpret_cast<const void*>(e.getAuxiliaryEffectSlotiv),
        reinterpret_cast<const void*>(e.getAuxiliaryEffectSlotf),
        reinterpret_cast<const void*>(e.getAuxiliaryEffectSlotfv),
    };
    static_assert(std::size(all) == 33, "EFX has 33 entry points");
    for (const void* entry : all) {
        if (entry == nullptr) return false;
    }
    record.efxAvailable = true;
    ProbeEffectSupport();
    return true;
}

void ProbeEffectSupport() {
    const EfxEntryPoints& e = record.efx;
    alGetError();
    ALuint effect = 0;
    e.genEffects(1, &effect);
    if (alGetError() == AL_NO_ERROR) {
        for (unsigned index = 0; index < EffectIndexCount; ++index) {
            e.effecti(effect, AL_EFFECT_TYPE, EffectTypes[index]);
            record.effectSupported[index] = alGetError() == AL_NO_ERROR;
        }
    }
    ALuint filter = 0;
    e.genFilters(1, &filter);
    if (alGetError() == AL_NO_ERROR) {
        for (unsigned kind = 0; kind < FilterKindCount; ++kind) {
            e.filteri(filter, AL_FILTER_TYPE, FilterTypes[kind]);
            record.filterSupported[kind] = alGetError() == AL_NO_ERROR;
        }
    }
    e.deleteFilters(1, &filter);
    e.deleteEffects(1, &effect);
    alGetError();
}

bool LoadXram() {
    if (record.xramAvailable) return true;
    if (alIsExtensionPresent("EAX-RAM") != AL_TRUE) return record.xramAvailable;
    XramEntryPoints& x = record.xram;
    x.setBufferMode = reinterpret_cast<EaxSetBufferModeFn>(alGetProcAddress("EAXSetBufferMode"));
    x.getBufferMode = reinterpret_cast<EaxGetBufferModeFn>(alGetProcAddress("EAXGetBufferMode"));
    if (x.setBufferMode == nullptr || x.getBufferMode == nullptr) return false;
    x.ramSize = alGetEnumValue("AL_EAX_RAM_SIZE");
    x.ramFree = alGetEnumValue("AL_EAX_RAM_FREE");
    x.storageAutomatic = alGetEnumValue("AL_STORAGE_AUTOMATIC");
    x.storageHardware = alGetEnumValue("AL_STORAGE_HARDWARE");
    x.storageAccessible = alGetEnumValue("AL_STORAGE_ACCESSIBLE");
    if (x.ramSize != 0 && x.ramFree != 0 && x.storageAutomatic != 0 && x.storageHardware != 0 &&
        x.storageAccessible != 0) {
        record.xramAvailable = true;
    }
    return record.xramAvailable;
}

bool IsEffectIndexSupported(unsigned index) {
    return index < EffectIndexCount && record.effectSupported[index];
}

ALint EffectTypeForIndex(unsigned index) {
    return index < EffectIndexCount ? EffectTypes[index] : AL_EFFECT_NULL;
}

}  // namespace ostrel
