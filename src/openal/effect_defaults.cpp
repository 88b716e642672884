/*
 * Holds default property values for some effects and filters, and writes the effect values to an
 * OpenAL effect object. ApplyEffectDefaults picks a writer by effect index, checks that EFX is
 * loaded and runs the writer under AlSucceeds; the writer copies its row of Values through the
 * setters in the capabilities record. Defaults exposes the same table, so the figures read there
 * are the ones written here, and the filter rows leave this file only that way. LoadEfx must have
 * succeeded first, and the effect's context must be current.
 */
#include "openal/effect_defaults.h"

#include <AL/efx.h>

#include "openal/al_capabilities.h"
#include "openal/al_error.h"

namespace ostrel {

namespace {

// The values by position, a few to a line: clang-format would give every
// number of the EAX reverb row a line of its own, because it nests lists.
// clang-format off
constexpr EffectDefaults Values{
    /* reverb */ {1.0f, 1.0f, 0.32f, 0.89f, 1.49f, 0.83f, 0.05f, 0.007f, 1.26f, 0.011f, 0.0f,
                  0.994f, true},
    // Gain LF is 0.0 here, not EFX's own 1.0.
    /* eaxReverb */ {1.0f, 1.0f, 0.32f, 0.89f, 0.0f, 1.49f, 0.83f, 1.0f, 0.05f, 0.007f,
                     {0.0f, 0.0f, 0.0f}, 1.26f, 0.011f, {0.0f, 0.0f, 0.0f}, 0.25f, 0.0f, 0.25f,
                     0.0f, 0.994f, 5000.0f, 250.0f, 0.0f, true},
    /* chorus */ {1, 90, 1.1f, 0.1f, 0.25f, 0.016f},
    /* echo */ {0.1f, 0.1f, 0.5f, -1.0f, 0.5f},
    /* pitchShifter */ {12, 0},
    /* distortion */ {0.2f, 0.05f, 8000.0f, 3600.0f, 3600.0f},
    /* lowpass */ {1.0f, 0.5f, 0.0f},
    /* highpass */ {1.0f, 0.0f, 0.5f},
    /* bandpass */ {1.0f, 0.5f, 0.5f},
};
// clang-format on

void ApplyReverb(const EfxEntryPoints& e, ALuint fx) {
    const auto& r = Values.reverb;
    e.effectf(fx, AL_REVERB_DENSITY, r.density);
    e.effectf(fx, AL_REVERB_DIFFUSION, r.diffusion);
    e.effectf(fx, AL_REVERB_GAIN, r.gain);
    e.effectf(fx, AL_REVERB_GAINHF, r.gainHf);
    // Decay time is in seconds and the ratio scales it for high frequencies: 1.49 * 0.83 lets them
    // die away in about 1.24 seconds.
    e.effectf(fx, AL_REVERB_DECAY_TIME, r.decayTime);
    e.effectf(fx, AL_REVERB_DECAY_HFRATIO, r.decayHfRatio);
    e.effectf(fx, AL_REVERB_REFLECTIONS_GAIN, r.reflectionsGain);
    e.effectf(fx, AL_REVERB_REFLECTIONS_DELAY, r.reflectionsDelay);
    e.effectf(fx, AL_REVERB_LATE_REVERB_GAIN, r.lateReverbGain);
    e.effectf(fx, AL_REVERB_LATE_REVERB_DELAY, r.lateReverbDelay);
    e.effectf(fx, AL_REVERB_ROOM_ROLLOFF_FACTOR, r.roomRolloffFactor);
    e.effectf(fx, AL_REVERB_AIR_ABSORPTION_GAINHF, r.airAbsorptionGainHf);
    // The limit is an integer property in EFX, so the bool goes through effecti as 1 or 0.
    e.effecti(fx, AL_REVERB_DECAY_HFLIMIT, r.decayHfLimit ? 1 : 0);
}

// Needs its own writer although many fields match ApplyReverb, because EFX numbers the properties
// of the two effects differently: the number for decay time in the plain reverb means
// low-frequency gain in this one.
void ApplyEaxReverb(const EfxEntryPoints& e, ALuint fx) {
    const auto& r = Values.eaxReverb;
    e.effectf(fx, AL_EAXREVERB_DENSITY, r.density);
    e.effectf(fx, AL_EAXREVERB_DIFFUSION, r.diffusion);
    e.effectf(fx, AL_EAXREVERB_GAIN, r.gain);
    e.effectf(fx, AL_EAXREVERB_GAINHF, r.gainHf);
    e.effectf(fx, AL_EAXREVERB_GAINLF, r.gainLf);
    e.effectf(fx, AL_EAXREVERB_DECAY_TIME, r.decayTime);
    e.effectf(fx, AL_EAXREVERB_DECAY_HFRATIO, r.decayHfRatio);
    e.effectf(fx, AL_EAXREVERB_DECAY_LFRATIO, r.decayLfRatio);
    e.effectf(fx, AL_EAXREVERB_REFLECTIONS_GAIN, r.reflectionsGain);
    e.effectf(fx, AL_EAXREVERB_REFLECTIONS_DELAY, r.reflectionsDelay);
    // The pan properties are vectors: the setter reads three floats from the pointer, so the array
    // must hold at least that many. All zeros gives the reflections no direction.
    e.effectfv(fx, AL_EAXREVERB_REFLECTIONS_PAN, r.reflectionsPan.data());
    e.effectf(fx, AL_EAXREVERB_LATE_REVERB_GAIN, r.lateReverbGain);
    e.effectf(fx, AL_EAXREVERB_LATE_REVERB_DELAY, r.lateReverbDelay);
    e.effectfv(fx, AL_EAXREVERB_LATE_REVERB_PAN, r.lateReverbPan.data());
    e.effectf(fx, AL_EAXREVERB_ECHO_TIME, r.echoTime);
    e.effectf(fx, AL_EAXREVERB_ECHO_DEPTH, r.echoDepth);
    e.effectf(fx, AL_EAXREVERB_MODULATION_TIME, r.modulationTime);
    e.effectf(fx, AL_EAXREVERB_MODULATION_DEPTH, r.modulationDepth);
    e.effectf(fx, AL_EAXREVERB_AIR_ABSORPTION_GAINHF, r.airAbsorptionGainHf);
    e.effectf(fx, AL_EAXREVERB_HFREFERENCE, r.hfReference);
    e.effectf(fx, AL_EAXREVERB_LFREFERENCE, r.lfReference);
    e.effectf(fx, AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, r.roomRolloffFactor);
    e.effecti(fx, AL_EAXREVERB_DECAY_HFLIMIT, r.decayHfLimit ? 1 : 0);
}

// Waveform, phase and the two tunings are integer properties; drivers such
// as OpenAL Soft refuse them through the float setter.
void ApplyChorus(const EfxEntryPoints& e, ALuint fx) {
    // Phase is in degrees, rate in hertz and delay in seconds, so the row means 90 degrees, 1.1 Hz
    // and 16 ms.
    const auto& c = Values.chorus;
    e.effecti(fx, AL_CHORUS_WAVEFORM, c.waveform);
    e.effecti(fx, AL_CHORUS_PHASE, c.phase);
    e.effectf(fx, AL_CHORUS_RATE, c.rate);
    e.effectf(fx, AL_CHORUS_DEPTH, c.depth);
    e.effectf(fx, AL_CHORUS_FEEDBACK, c.feedback);
    e.effectf(fx, AL_CHORUS_DELAY, c.delay);
}

void ApplyEcho(const EfxEntryPoints& e, ALuint fx) {
    const auto& c = Values.echo;
    // The second tap is timed from the first: with 0.1 seconds in both fields the taps come 0.1
    // and 0.2 seconds after the sound.
    e.effectf(fx, AL_ECHO_DELAY, c.delay);
    e.effectf(fx, AL_ECHO_LRDELAY, c.lrDelay);
    e.effectf(fx, AL_ECHO_DAMPING, c.damping);
    e.effectf(fx, AL_ECHO_SPREAD, c.spread);
    e.effectf(fx, AL_ECHO_FEEDBACK, c.feedback);
}

void ApplyPitchShifter(const EfxEntryPoints& e, ALuint fx) {
    // Coarse tune counts semitones and fine tune cents, so 12 and 0 raise the sound by one octave,
    // for instance from 440 to 880 Hz.
    e.effecti(fx, AL_PITCH_SHIFTER_COARSE_TUNE, Values.pitchShifter.coarseTune);
    e.effecti(fx, AL_PITCH_SHIFTER_FINE_TUNE, Values.pitchShifter.fineTune);
}

void ApplyDistortion(const EfxEntryPoints& e, ALuint fx) {
    const auto& d = Values.distortion;
    e.effectf(fx, AL_DISTORTION_EDGE, d.edge);
    e.effectf(fx, AL_DISTORTION_GAIN, d.gain);
    // This and the next two values are frequencies in hertz, while edge and gain above are plain
    // ratios.
    e.effectf(fx, AL_DISTORTION_LOWPASS_CUTOFF, d.lowpassCutoff);
    e.effectf(fx, AL_DISTORTION_EQCENTER, d.eqCenter);
    e.effectf(fx, AL_DISTORTION_EQBANDWIDTH, d.eqBandwidth);
}

}  // namespace

// The reference stays valid for the life of the program, since the table is a constant with static
// storage.
const EffectDefaults& Defaults() { return Values; }

// Writes properties only and never sets the effect's type, so the caller must have given it the
// type that belongs to index. A false result can leave some values written, because the writer
// does not stop at a refused one.
bool ApplyEffectDefaults(unsigned index, ALuint effect) {
    using Applier = void (*)(const EfxEntryPoints&, ALuint);
    Applier apply = nullptr;
    switch (index) {
    case EffectReverb: apply = &ApplyReverb; break;
    case EffectEaxReverb: apply = &ApplyEaxReverb; break;
    case EffectChorus: apply = &ApplyChorus; break;
    case EffectDistortion: apply = &ApplyDistortion; break;
    case EffectEcho: apply = &ApplyEcho; break;
    case EffectPitchShifter: apply = &ApplyPitchShifter; break;
    // An index without a writer, such as the flanger's, ends here before OpenAL is touched, even
    // if the driver supports that effect.
    default: return false;
    }
    const AlCapabilities& caps = Capabilities();
    // Without this test the writers could call through null setters. Whether the driver supports
    // this effect is not looked up; a refusal shows as an error in the call below.
    if (!caps.efxAvailable) return false;
    // OpenAL keeps the first error until read, so one refusal fails the lot.
    return AlSucceeds([&] { apply(caps.efx, effect); });
}

}  // namespace ostrel
