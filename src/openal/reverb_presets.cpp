/*
 * Finds reverb presets by name and writes them into OpenAL effects. The settings sit in an array
 * that runs parallel to ReverbPresetNames, so an index found in the name list is used directly in
 * the array. ApplyReverbPreset then translates the fields of a preset into parameter calls for one
 * of two reverb types, inside a single error check. The array is constant, so lookups need neither
 * a lock nor a current OpenAL context; applying a preset needs EFX.
 */
#include "openal/reverb_presets.h"

#include <AL/efx.h>

#include <cstddef>
#include <iterator>

#include <ostrel/reverb_preset.h>

#include "openal/al_capabilities.h"
#include "openal/al_error.h"

namespace ostrel {

namespace {

// In the order of efx-presets.h, as the public list of names is; the tests
// hold both to the header.
constexpr EFXEAXREVERBPROPERTIES Presets[] = {
    EFX_REVERB_PRESET_GENERIC,
    EFX_REVERB_PRESET_PADDEDCELL,
    EFX_REVERB_PRESET_ROOM,
    EFX_REVERB_PRESET_BATHROOM,
    EFX_REVERB_PRESET_LIVINGROOM,
    EFX_REVERB_PRESET_STONEROOM,
    EFX_REVERB_PRESET_AUDITORIUM,
    EFX_REVERB_PRESET_CONCERTHALL,
    EFX_REVERB_PRESET_CAVE,
    EFX_REVERB_PRESET_ARENA,
    EFX_REVERB_PRESET_HANGAR,
    EFX_REVERB_PRESET_CARPETEDHALLWAY,
    EFX_REVERB_PRESET_HALLWAY,
    EFX_REVERB_PRESET_STONECORRIDOR,
    EFX_REVERB_PRESET_ALLEY,
    EFX_REVERB_PRESET_FOREST,
    EFX_REVERB_PRESET_CITY,
    EFX_REVERB_PRESET_MOUNTAINS,
    EFX_REVERB_PRESET_QUARRY,
    EFX_REVERB_PRESET_PLAIN,
    EFX_REVERB_PRESET_PARKINGLOT,
    EFX_REVERB_PRESET_SEWERPIPE,
    EFX_REVERB_PRESET_UNDERWATER,
    EFX_REVERB_PRESET_DRUGGED,
    EFX_REVERB_PRESET_DIZZY,
    EFX_REVERB_PRESET_PSYCHOTIC,
    EFX_REVERB_PRESET_CASTLE_SMALLROOM,
    EFX_REVERB_PRESET_CASTLE_SHORTPASSAGE,
    EFX_REVERB_PRESET_CASTLE_MEDIUMROOM,
    EFX_REVERB_PRESET_CASTLE_LARGEROOM,
    EFX_REVERB_PRESET_CASTLE_LONGPASSAGE,
    EFX_REVERB_PRESET_CASTLE_HALL,
    EFX_REVERB_PRESET_CASTLE_CUPBOARD,
    EFX_REVERB_PRESET_CASTLE_COURTYARD,
    EFX_REVERB_PRESET_CASTLE_ALCOVE,
    EFX_REVERB_PRESET_FACTORY_SMALLROOM,
    EFX_REVERB_PRESET_FACTORY_SHORTPASSAGE,
    EFX_REVERB_PRESET_FACTORY_MEDIUMROOM,
    EFX_REVERB_PRESET_FACTORY_LARGEROOM,
    EFX_REVERB_PRESET_FACTORY_LONGPASSAGE,
    EFX_REVERB_PRESET_FACTORY_HALL,
    EFX_REVERB_PRESET_FACTORY_CUPBOARD,
    EFX_REVERB_PRESET_FACTORY_COURTYARD,
    EFX_REVERB_PRESET_FACTORY_ALCOVE,
    EFX_REVERB_PRESET_ICEPALACE_SMALLROOM,
    EFX_REVERB_PRESET_ICEPALACE_SHORTPASSAGE,
    EFX_REVERB_PRESET_ICEPALACE_MEDIUMROOM,
    EFX_REVERB_PRESET_ICEPALACE_LARGEROOM,
    EFX_REVERB_PRESET_ICEPALACE_LONGPASSAGE,
    EFX_REVERB_PRESET_ICEPALACE_HALL,
    EFX_REVERB_PRESET_ICEPALACE_CUPBOARD,
    EFX_REVERB_PRESET_ICEPALACE_COURTYARD,
    EFX_REVERB_PRESET_ICEPALACE_ALCOVE,
    EFX_REVERB_PRESET_SPACESTATION_SMALLROOM,
    EFX_REVERB_PRESET_SPACESTATION_SHORTPASSAGE,
    EFX_REVERB_PRESET_SPACESTATION_MEDIUMROOM,
    EFX_REVERB_PRESET_SPACESTATION_LARGEROOM,
    EFX_REVERB_PRESET_SPACESTATION_LONGPASSAGE,
    EFX_REVERB_PRESET_SPACESTATION_HALL,
    EFX_REVERB_PRESET_SPACESTATION_CUPBOARD,
    EFX_REVERB_PRESET_SPACESTATION_ALCOVE,
    EFX_REVERB_PRESET_WOODEN_SMALLROOM,
    EFX_REVERB_PRESET_WOODEN_SHORTPASSAGE,
    EFX_REVERB_PRESET_WOODEN_MEDIUMROOM,
    EFX_REVERB_PRESET_WOODEN_LARGEROOM,
    EFX_REVERB_PRESET_WOODEN_LONGPASSAGE,
    EFX_REVERB_PRESET_WOODEN_HALL,
    EFX_REVERB_PRESET_WOODEN_CUPBOARD,
    EFX_REVERB_PRESET_WOODEN_COURTYARD,
    EFX_REVERB_PRESET_WOODEN_ALCOVE,
    EFX_REVERB_PRESET_SPORT_EMPTYSTADIUM,
    EFX_REVERB_PRESET_SPORT_SQUASHCOURT,
    EFX_REVERB_PRESET_SPORT_SMALLSWIMMINGPOOL,
    EFX_REVERB_PRESET_SPORT_LARGESWIMMINGPOOL,
    EFX_REVERB_PRESET_SPORT_GYMNASIUM,
    EFX_REVERB_PRESET_SPORT_FULLSTADIUM,
    EFX_REVERB_PRESET_SPORT_STADIUMTANNOY,
    EFX_REVERB_PRESET_PREFAB_WORKSHOP,
    EFX_REVERB_PRESET_PREFAB_SCHOOLROOM,
    EFX_REVERB_PRESET_PREFAB_PRACTISEROOM,
    EFX_REVERB_PRESET_PREFAB_OUTHOUSE,
    EFX_REVERB_PRESET_PREFAB_CARAVAN,
    EFX_REVERB_PRESET_DOME_TOMB,
    EFX_REVERB_PRESET_PIPE_SMALL,
    EFX_REVERB_PRESET_DOME_SAINTPAULS,
    EFX_REVERB_PRESET_PIPE_LONGTHIN,
    EFX_REVERB_PRESET_PIPE_LARGE,
    EFX_REVERB_PRESET_PIPE_RESONANT,
    EFX_REVERB_PRESET_OUTDOORS_BACKYARD,
    EFX_REVERB_PRESET_OUTDOORS_ROLLINGPLAINS,
    EFX_REVERB_PRESET_OUTDOORS_DEEPCANYON,
    EFX_REVERB_PRESET_OUTDOORS_CREEK,
    EFX_REVERB_PRESET_OUTDOORS_VALLEY,
    EFX_REVERB_PRESET_MOOD_HEAVEN,
    EFX_REVERB_PRESET_MOOD_HELL,
    EFX_REVERB_PRESET_MOOD_MEMORY,
    EFX_REVERB_PRESET_DRIVING_COMMENTATOR,
    EFX_REVERB_PRESET_DRIVING_PITGARAGE,
    EFX_REVERB_PRESET_DRIVING_INCAR_RACER,
    EFX_REVERB_PRESET_DRIVING_INCAR_SPORTS,
    EFX_REVERB_PRESET_DRIVING_INCAR_LUXURY,
    EFX_REVERB_PRESET_DRIVING_FULLGRANDSTAND,
    EFX_REVERB_PRESET_DRIVING_EMPTYGRANDSTAND,
    EFX_REVERB_PRESET_DRIVING_TUNNEL,
    EFX_REVERB_PRESET_CITY_STREETS,
    EFX_REVERB_PRESET_CITY_SUBWAY,
    EFX_REVERB_PRESET_CITY_MUSEUM,
    EFX_REVERB_PRESET_CITY_LIBRARY,
    EFX_REVERB_PRESET_CITY_UNDERPASS,
    EFX_REVERB_PRESET_CITY_ABANDONED,
    EFX_REVERB_PRESET_DUSTYROOM,
    EFX_REVERB_PRESET_CHAPEL,
    EFX_REVERB_PRESET_SMALLWATERROOM,
};

// Compares only the counts. A name added without settings stops the build here, where otherwise
// FindReverbPreset could return an address past the end of Presets. Two swapped entries still
// compile and would give each name the other's sound, so a new preset must go to the same position
// in both lists.
static_assert(std::size(Presets) == ReverbPresetCount,
              "every preset name needs its settings, in the same order");

}  // namespace

// Walks the names from the start and compares the whole string, case included. A match at i = 2
// returns &Presets[2], the settings of EFX_REVERB_PRESET_ROOM. The pointer refers to static
// storage, so it stays valid for the life of the process and must not be freed.
const EFXEAXREVERBPROPERTIES* FindReverbPreset(const std::string& name) {
    for (std::size_t i = 0; i < ReverbPresetCount; ++i) {
        if (name == ReverbPresetNames[i]) return &Presets[i];
    }
    return nullptr;
}

// Does no range check: an index of ReverbPresetCount or more reads outside the array, so the
// caller must stay below it.
const EFXEAXREVERBPROPERTIES& ReverbPresetAt(std::size_t index) { return Presets[index]; }

// The caller's `type` is trusted and not read back from the effect. It must be the type the effect
// really has, because the two reverbs number their parameters differently: 5 is the low-frequency
// gain on an EAX reverb and the decay time on a standard one.
bool ApplyReverbPreset(const EFXEAXREVERBPROPERTIES& preset, ALint type, ALuint effect) {
    const AlCapabilities& caps = Capabilities();
    // This flag is the only guard for the setters called below; they are not compared with null
    // one by one.
    if (!caps.efxAvailable) return false;
    const EfxEntryPoints& e = caps.efx;
    if (type == AL_EFFECT_EAXREVERB) {
        // The calls run to the end even when one is refused, so a false result can leave the
        // effect with a mix of the preset's values and its earlier ones. A slot that already has
        // the effect attached keeps its old sound until the effect is attached again.
        return AlSucceeds([&] {
            e.effectf(effect, AL_EAXREVERB_DENSITY, preset.flDensity);
            e.effectf(effect, AL_EAXREVERB_DIFFUSION, preset.flDiffusion);
            e.effectf(effect, AL_EAXREVERB_GAIN, preset.flGain);
            e.effectf(effect, AL_EAXREVERB_GAINHF, preset.flGainHF);
            e.effectf(effect, AL_EAXREVERB_GAINLF, preset.flGainLF);
            e.effectf(effect, AL_EAXREVERB_DECAY_TIME, preset.flDecayTime);
            e.effectf(effect, AL_EAXREVERB_DECAY_HFRATIO, preset.flDecayHFRatio);
            e.effectf(effect, AL_EAXREVERB_DECAY_LFRATIO, preset.flDecayLFRatio);
            e.effectf(effect, AL_EAXREVERB_REFLECTIONS_GAIN, preset.flReflectionsGain);
            e.effectf(effect, AL_EAXREVERB_REFLECTIONS_DELAY, preset.flReflectionsDelay);
            // Pans are three-component vectors, so they go through effectfv; effectf takes a
            // single value and would be refused for this parameter.
            e.effectfv(effect, AL_EAXREVERB_REFLECTIONS_PAN, preset.flReflectionsPan);
            e.effectf(effect, AL_EAXREVERB_LATE_REVERB_GAIN, preset.flLateReverbGain);
            e.effectf(effect, AL_EAXREVERB_LATE_REVERB_DELAY, preset.flLateReverbDelay);
            e.effectfv(effect, AL_EAXREVERB_LATE_REVERB_PAN, preset.flLateReverbPan);
            e.effectf(effect, AL_EAXREVERB_ECHO_TIME, preset.flEchoTime);
            e.effectf(effect, AL_EAXREVERB_ECHO_DEPTH, preset.flEchoDepth);
            e.effectf(effect, AL_EAXREVERB_MODULATION_TIME, preset.flModulationTime);
            e.effectf(effect, AL_EAXREVERB_MODULATION_DEPTH, preset.flModulationDepth);
            e.effectf(effect, AL_EAXREVERB_AIR_ABSORPTION_GAINHF, preset.flAirAbsorptionGainHF);
            // The two reference frequencies are in hertz and mark where the HF and LF gains and
            // decay ratios above apply.
            e.effectf(effect, AL_EAXREVERB_HFREFERENCE, preset.flHFReference);
            e.effectf(effect, AL_EAXREVERB_LFREFERENCE, preset.flLFReference);
            e.effectf(effect, AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, preset.flRoomRolloffFactor);
            // The decay limit is an on/off integer, so it is the one field of this branch set
            // through effecti.
            e.effecti(effect, AL_EAXREVERB_DECAY_HFLIMIT, preset.iDecayHFLimit);
        });
    }
    if (type == AL_EFFECT_REVERB) {
        // The standard reverb has no low-frequency controls, no pans, echo
        // or modulation; it takes the rest.
        return AlSucceeds([&] {
            // flHFReference is left out too, since the standard reverb has no parameter for it. Of
            // the 23 fields set on an EAX reverb, 13 are set here.
            e.effectf(effect, AL_REVERB_DENSITY, preset.flDensity);
            e.effectf(effect, AL_REVERB_DIFFUSION, preset.flDiffusion);
            e.effectf(effect, AL_REVERB_GAIN, preset.flGain);
            e.effectf(effect, AL_REVERB_GAINHF, preset.flGainHF);
            // From here on the numbers differ from the EAX set: AL_EAXREVERB_DECAY_TIME is 6,
            // which on a standard reverb is the decay HF ratio, so the two branches cannot share
            // their constants.
            e.effectf(effect, AL_REVERB_DECAY_TIME, preset.flDecayTime);
            e.effectf(effect, AL_REVERB_DECAY_HFRATIO, preset.flDecayHFRatio);
            e.effectf(effect, AL_REVERB_REFLECTIONS_GAIN, preset.flReflectionsGain);
            e.effectf(effect, AL_REVERB_REFLECTIONS_DELAY, preset.flReflectionsDelay);
            e.effectf(effect, AL_REVERB_LATE_REVERB_GAIN, preset.flLateReverbGain);
            e.effectf(effect, AL_REVERB_LATE_REVERB_DELAY, preset.flLateReverbDelay);
            e.effectf(effect, AL_REVERB_AIR_ABSORPTION_GAINHF, preset.flAirAbsorptionGainHF);
            e.effectf(effect, AL_REVERB_ROOM_ROLLOFF_FACTOR, preset.flRoomRolloffFactor);
            e.effecti(effect, AL_REVERB_DECAY_HFLIMIT, preset.iDecayHFLimit);
        });
    }
    return false;
}

}  // namespace ostrel
