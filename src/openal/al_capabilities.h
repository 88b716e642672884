#pragma once

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/efx.h>

#include <array>

#include <ostrel/effect_index.h>
#include <ostrel/filter_kind.h>

namespace ostrel {

struct EfxEntryPoints {
    LPALGENEFFECTS genEffects = nullptr;
    LPALDELETEEFFECTS deleteEffects = nullptr;
    LPALISEFFECT isEffect = nullptr;
    LPALEFFECTI effecti = nullptr;
    LPALEFFECTIV effectiv = nullptr;
    LPALEFFECTF effectf = nullptr;
    LPALEFFECTFV effectfv = nullptr;
    LPALGETEFFECTI getEffecti = nullptr;
    LPALGETEFFECTIV getEffectiv = nullptr;
    LPALGETEFFECTF getEffectf = nullptr;
    LPALGETEFFECTFV getEffectfv = nullptr;
    LPALGENFILTERS genFilters = nullptr;
    LPALDELETEFILTERS deleteFilters = nullptr;
    LPALISFILTER isFilter = nullptr;
    LPALFILTERI filteri = nullptr;
    LPALFILTERIV filteriv = nullptr;
    LPALFILTERF filterf = nullptr;
    LPALFILTERFV filterfv = nullptr;
    LPALGETFILTERI getFilteri = nullptr;
    LPALGETFILTERIV getFilteriv = nullptr;
    LPALGETFILTERF getFilterf = nullptr;
    LPALGETFILTERFV getFilterfv = nullptr;
    LPALGENAUXILIARYEFFECTSLOTS genAuxiliaryEffectSlots = nullptr;
    LPALDELETEAUXILIARYEFFECTSLOTS deleteAuxiliaryEffectSlots = nullptr;
    LPALISAUXILIARYEFFECTSLOT isAuxiliaryEffectSlot = nullptr;
    LPALAUXILIARYEFFECTSLOTI auxiliaryEffectSloti = nullptr;
    LPALAUXILIARYEFFECTSLOTIV auxiliaryEffectSlotiv = nullptr;
    LPALAUXILIARYEFFECTSLOTF auxiliaryEffectSlotf = nullptr;
    LPALAUXILIARYEFFECTSLOTFV auxiliaryEffectSlotfv = nullptr;
    LPALGETAUXILIARYEFFECTSLOTI getAuxiliaryEffectSloti = nullptr;
    LPALGETAUXILIARYEFFECTSLOTIV getAuxiliaryEffectSlotiv = nullptr;
    LPALGETAUXILIARYEFFECTSLOTF getAuxiliaryEffectSlotf = nullptr;
    LPALGETAUXILIARYEFFECTSLOTFV getAuxiliaryEffectSlotfv = nullptr;
};

using EaxSetBufferModeFn = ALboolean (*)(ALsizei, ALuint*, ALint);
using EaxGetBufferModeFn = ALenum (*)(ALuint, ALint*);

struct XramEntryPoints {
    EaxSetBufferModeFn setBufferMode = nullptr;
    EaxGetBufferModeFn getBufferMode = nullptr;
    ALenum ramSize = 0;
    ALenum ramFree = 0;
    ALenum storageAutomatic = 0;
    ALenum storageHardware = 0;
    ALenum storageAccessible = 0;
};

/// What the OpenAL driver offers. One per process; written only while the
/// device opens (before any worker thread exists) and never cleared, so
/// other threads read it without a lock.
struct AlCapabilities {
    bool auxSendCountKnown = false;
    /// The auxiliary sends each source of the context has (ALC_MAX_AUXILIARY_SENDS);
    /// 0 without EFX.
    int auxSendCount = 0;
    bool efxAvailable = false;
    EfxEntryPoints efx;
    std::array<bool, EffectIndexCount> effectSupported{};
    std::array<bool, FilterKindCount> filterSupported{};
    bool xramAvailable = false;
    XramEntryPoints xram;
};

AlCapabilities& Capabilities();

/// Looks up an OpenAL entry point by name; alGetProcAddress unless a test
/// installs another.
using ProcLookup = void* (*)(const char* name);

bool ProbeContext(ALCcontext* context);
bool LoadEfx(ALCdevice* device, ProcLookup lookup = nullptr);
void ProbeEffectSupport();
bool LoadXram();

bool IsEffectIndexSupported(unsigned index);
/// The OpenAL effect type of an EffectIndex; AL_EFFECT_NULL for a number
/// that is no index.
ALint EffectTypeForIndex(unsigned index);
/// The OpenAL filter type of a FilterKind; AL_FILTER_NULL for a number that
/// is no kind.
ALint FilterTypeForKind(int kind);

/// How many EFX entry points LoadEfx has fetched, over the life of the process.
int EfxFetchCount();

}  // namespace ostrel
