#pragma once

#include <AL/al.h>

#include <array>

namespace ostrel {

/// Default parameter values of the effect kinds that can be attached and of
/// the direct filters. Constant for the life of the process.
struct EffectDefaults {
    struct Reverb {
        float density, diffusion, gain, gainHf, decayTime, decayHfRatio, reflectionsGain,
            reflectionsDelay, lateReverbGain, lateReverbDelay, roomRolloffFactor,
            airAbsorptionGainHf;
        bool decayHfLimit;
    };
    struct EaxReverb {
        float density, diffusion, gain, gainHf, gainLf, decayTime, decayHfRatio, decayLfRatio,
            reflectionsGain, reflectionsDelay;
        std::array<float, 3> reflectionsPan;
        float lateReverbGain, lateReverbDelay;
        std::array<float, 3> lateReverbPan;
        float echoTime, echoDepth, modulationTime, modulationDepth, airAbsorptionGainHf,
            hfReference, lfReference, roomRolloffFactor;
        bool decayHfLimit;
    };
    struct Chorus {
        int waveform, phase;
        float rate, depth, feedback, delay;
    };
    struct Echo {
        float delay, lrDelay, damping, spread, feedback;
    };
    struct PitchShifter {
        int coarseTune, fineTune;
    };
    struct Distortion {
        float edge, gain, lowpassCutoff, eqCenter, eqBandwidth;
    };
    struct Filter {
        float gain, gainHf, gainLf;
    };

    Reverb reverb;
    EaxReverb eaxReverb;
    Chorus chorus;
    Echo echo;
    PitchShifter pitchShifter;
    Distortion distortion;
    Filter lowpass;   // gain, gainHf
    Filter highpass;  // gain, gainLf
    Filter bandpass;  // gain, gainLf, gainHf
};

const EffectDefaults& Defaults();

/// Sets the default parameters of the effect kind `index` on `effect`.
/// False for kinds without defaults (no OpenAL call is made then), without
/// EFX, or when the driver refused any parameter.
bool ApplyEffectDefaults(unsigned index, ALuint effect);

}  // namespace ostrel
