/*
 * Finds out what the OpenAL device and driver offer and keeps the answers in one record for the
 * whole process, which Capabilities() hands out by reference. ProbeContext() notes the auxiliary
 * sends, LoadEfx() fetches the EFX functions and then tries out the effect and filter types, and
 * LoadXram() does the same for the X-RAM functions and constants. The EFX probe calls through the
 * fetched pointers, so it can run only once they are all there. The probes work on the current
 * context.
 */
#include "openal/al_capabilities.h"

#include "openal/al_error.h"

namespace ostrel {

namespace {

AlCapabilities record;
// Counts lookups, found or not. A successful LoadEfx() adds 33 and later calls add none; a load
// that fails for a missing function adds 33 on each try.
int fetchCount = 0;

void* DefaultLookup(const char* name) { return alGetProcAddress(name); }

// Fetches entry points into their slots and remembers whether any was
// missing, so that EFX counts only when every one of them is there.
class EntryPointFetch {
public:
    explicit EntryPointFetch(ProcLookup lookup) : lookup_(lookup) {}

    template <typename Fn>
    void operator()(const char* name, Fn& slot) {
        ++fetchCount;
        slot = reinterpret_cast<Fn>(lookup_(name));
        // Once a name is missing the flag stays false, whatever is found after it. The remaining
        // names are still fetched.
        complete_ = complete_ && slot != nullptr;
    }

    bool Complete() const { return complete_; }

private:
    ProcLookup lookup_;
    bool complete_ = true;
};

// An entry's position is its effect index, which EffectTypeForIndex() and the probe use directly,
// so the order must follow EffectIndex.
constexpr ALint EffectTypes[EffectIndexCount] = {
    AL_EFFECT_REVERB,
    AL_EFFECT_EAXREVERB,
    AL_EFFECT_CHORUS,
    AL_EFFECT_DISTORTION,
    AL_EFFECT_ECHO,
    AL_EFFECT_FLANGER,
    AL_EFFECT_FREQUENCY_SHIFTER,
    AL_EFFECT_VOCAL_MORPHER,
    AL_EFFECT_PITCH_SHIFTER,
    AL_EFFECT_RING_MODULATOR,
    AL_EFFECT_AUTOWAH,
    AL_EFFECT_COMPRESSOR,
    AL_EFFECT_EQUALIZER,
};

constexpr ALint FilterTypes[FilterKindCount] = {
    AL_FILTER_LOWPASS,   // FilterLowpass
    AL_FILTER_HIGHPASS,  // FilterHighpass
    AL_FILTER_BANDPASS,  // FilterBandpass
};

}  // namespace

AlCapabilities& Capabilities() { return record; }

int EfxFetchCount() { return fetchCount; }

bool ProbeContext(ALCcontext* context) {
    if (context == nullptr) return false;
    ALCdevice* device = alcGetContextsDevice(context);
    if (device == nullptr) return false;
    // Tells a device that was asked and has no sends from one not asked yet: without ALC_EXT_EFX
    // the count is 0 but known. A null context or device returns earlier and leaves the record as
    // it was.
    record.auxSendCountKnown = true;
    ALCint sends = 0;
    if (alcIsExtensionPresent(device, "ALC_EXT_EFX") == ALC_TRUE)
        alcGetIntegerv(device, ALC_MAX_AUXILIARY_SENDS, 1, &sends);
    record.auxSendCount = sends;
    return true;
}

bool LoadEfx(ALCdevice* device, ProcLookup lookup) {
    // Success is remembered: from then on neither `device` nor `lookup` is looked at. A failure is
    // not, so a later call tries again.
    if (record.efxAvailable) return true;
    if (alcIsExtensionPresent(device, "ALC_EXT_EFX") != ALC_TRUE) return false;
    if (lookup == nullptr) lookup = &DefaultLookup;

    EfxEntryPoints& e = record.efx;
    EntryPointFetch fetch(lookup);
    fetch("alGenEffects", e.genEffects);
    fetch("alDeleteEffects", e.deleteEffects);
    fetch("alIsEffect", e.isEffect);
    fetch("alEffecti", e.effecti);
    fetch("alEffectiv", e.effectiv);
    fetch("alEffectf", e.effectf);
    fetch("alEffectfv", e.effectfv);
    fetch("alGetEffecti", e.getEffecti);
    fetch("alGetEffectiv", e.getEffectiv);
    fetch("alGetEffectf", e.getEffectf);
    fetch("alGetEffectfv", e.getEffectfv);
    fetch("alGenFilters", e.genFilters);
    fetch("alDeleteFilters", e.deleteFilters);
    fetch("alIsFilter", e.isFilter);
    fetch("alFilteri", e.filteri);
    fetch("alFilteriv", e.filteriv);
    fetch("alFilterf", e.filterf);
    fetch("alFilterfv", e.filterfv);
    fetch("alGetFilteri", e.getFilteri);
    fetch("alGetFilteriv", e.getFilteriv);
    fetch("alGetFilterf", e.getFilterf);
    fetch("alGetFilterfv", e.getFilterfv);
    fetch("alGenAuxiliaryEffectSlots", e.genAuxiliaryEffectSlots);
    fetch("alDeleteAuxiliaryEffectSlots", e.deleteAuxiliaryEffectSlots);
    fetch("alIsAuxiliaryEffectSlot", e.isAuxiliaryEffectSlot);
    fetch("alAuxiliaryEffectSloti", e.auxiliaryEffectSloti);
    fetch("alAuxiliaryEffectSlotiv", e.auxiliaryEffectSlotiv);
    fetch("alAuxiliaryEffectSlotf", e.auxiliaryEffectSlotf);
    fetch("alAuxiliaryEffectSlotfv", e.auxiliaryEffectSlotfv);
    fetch("alGetAuxiliaryEffectSloti", e.getAuxiliaryEffectSloti);
    fetch("alGetAuxiliaryEffectSlotiv", e.getAuxiliaryEffectSlotiv);
    fetch("alGetAuxiliaryEffectSlotf", e.getAuxiliaryEffectSlotf);
    fetch("alGetAuxiliaryEffectSlotfv", e.getAuxiliaryEffectSlotfv);
    // The record holds exactly the 33 slots fetched above.
    static_assert(sizeof(EfxEntryPoints) == 33 * sizeof(LPALGENEFFECTS), "EFX has 33 entry points");
    // The slots that were found stay filled after a failure, so efxAvailable, not a single
    // non-null pointer, tells whether EFX can be used.
    if (!fetch.Complete()) return false;
    record.efxAvailable = true;
    ProbeEffectSupport();
    return true;
}

void ProbeEffectSupport() {
    const EfxEntryPoints& e = record.efx;
    // One effect and one filter are given each type in turn: a type the
    // driver lacks is refused with an error.
    ALuint effect = 0;
    if (AlSucceeds([&] { e.genEffects(1, &effect); })) {
        // The type is set on the same effect again and again, so one object serves for all the
        // kinds and each result is stored under its index.
        for (unsigned index = 0; index < EffectIndexCount; ++index) {
            record.effectSupported[index] =
                AlSucceeds([&] { e.effecti(effect, AL_EFFECT_TYPE, EffectTypes[index]); });
        }
    }
    ALuint filter = 0;
    if (AlSucceeds([&] { e.genFilters(1, &filter); })) {
        for (int kind = 0; kind < FilterKindCount; ++kind) {
            record.filterSupported[static_cast<unsigned>(kind)] =
                AlSucceeds([&] { e.filteri(filter, AL_FILTER_TYPE, FilterTypeForKind(kind)); });
        }
    }
    // If generating failed, the name is still 0, the null object, which EFX allows to be deleted
    // without effect. That is why neither delete needs a condition.
    e.deleteFilters(1, &filter);
    e.deleteEffects(1, &effect);
    // Refused types are expected here, and OpenAL holds an error until it is read; one left behind
    // would be blamed on a later, unrelated call.
    DrainAlErrors();
}

bool LoadXram() {
    if (record.xramAvailable) return true;
    if (alIsExtensionPresent("EAX-RAM") != AL_TRUE) return false;
    XramEntryPoints& x = record.xram;
    x.setBufferMode = reinterpret_cast<EaxSetBufferModeFn>(alGetProcAddress("EAXSetBufferMode"));
    x.getBufferMode = reinterpret_cast<EaxGetBufferModeFn>(alGetProcAddress("EAXGetBufferMode"));
    // Both functions and all five constants below are needed before X-RAM counts as available. An
    // early return can leave some fields of the record filled, so xramAvailable is the one to
    // test.
    if (x.setBufferMode == nullptr || x.getBufferMode == nullptr) return false;
    // The constants are asked for by name at run time, and a value of 0 is taken to mean that the
    // driver does not know the name.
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
    // The range test comes first and guards the array access. The index is unsigned, so a negative
    // number converted to it becomes huge and is refused too.
    return index < EffectIndexCount && record.effectSupported[index];
}

ALint EffectTypeForIndex(unsigned index) {
    return index < EffectIndexCount ? EffectTypes[index] : AL_EFFECT_NULL;
}

ALint FilterTypeForKind(int kind) {
    // `kind` is signed, unlike an effect index, so both ends of the range are tested. A number
    // outside it gives the null type instead of reading past the table.
    return kind >= 0 && kind < FilterKindCount ? FilterTypes[kind] : AL_FILTER_NULL;
}

}  // namespace ostrel
