/*
 * Checks the library's effect and filter defaults in three layers. At compile time the public
 * parameter numbers are compared with EFX's constants. Then the library's own tables are compared
 * row by row with EfxRow lists built from AL/efx.h, with no OpenAL calls. Last, the tests that run
 * inside WithEfx apply the defaults to real effects and filters and read them back through
 * EfxReadBack, using the Parameter lists as expected values. OpenAL's error state is shared by all
 * these calls and alGetError clears it, so the place of each alGetError matters.
 */
#include "openal/effect_defaults.h"

#include <gtest/gtest.h>

#include <AL/efx.h>

#include <array>
#include <string>
#include <vector>

#include <ostrel/effect_index.h>
#include <ostrel/effect_parameter.h>
#include <ostrel/filter_kind.h>

#include "formats/efx_defaults.h"
#include "openal/al_capabilities.h"
#include "openal/efx_test_access.h"
#include "playback/streaming_source.h"
#include "runtime/worker_threads.h"
#include "support/al_context.h"
#include "support/scenario.h"

namespace ostrel {
namespace {

using test::AlContext;
using test::EfxReadBack;
using test::Output;
using test::RunScenario;
using test::WithEfx;
using test::WithOutput;

// The public parameter numbers are EFX's, so a host needs no EFX header.
static_assert(ReverbDensity == AL_REVERB_DENSITY);
// A mismatch stops the build, so these pairs are proved before a test runs.
static_assert(ReverbDiffusion == AL_REVERB_DIFFUSION);
static_assert(ReverbGain == AL_REVERB_GAIN);
static_assert(ReverbGainHf == AL_REVERB_GAINHF);
static_assert(ReverbDecayTime == AL_REVERB_DECAY_TIME);
static_assert(ReverbDecayHfRatio == AL_REVERB_DECAY_HFRATIO);
static_assert(ReverbReflectionsGain == AL_REVERB_REFLECTIONS_GAIN);
static_assert(ReverbReflectionsDelay == AL_REVERB_REFLECTIONS_DELAY);
static_assert(ReverbLateReverbGain == AL_REVERB_LATE_REVERB_GAIN);
static_assert(ReverbLateReverbDelay == AL_REVERB_LATE_REVERB_DELAY);
static_assert(ReverbAirAbsorptionGainHf == AL_REVERB_AIR_ABSORPTION_GAINHF);
static_assert(ReverbRoomRolloffFactor == AL_REVERB_ROOM_ROLLOFF_FACTOR);
static_assert(ReverbDecayHfLimit == AL_REVERB_DECAY_HFLIMIT);
// EFX numbers the parameters of each effect kind separately, so one number means different things
// on different kinds: 5 is the decay time of a reverb but the LF gain of an EAX reverb. That is
// why a parameter is compared with the constant of its own kind, even where the two reverbs share
// a field name.
static_assert(EaxReverbDensity == AL_EAXREVERB_DENSITY);
static_assert(EaxReverbDiffusion == AL_EAXREVERB_DIFFUSION);
static_assert(EaxReverbGain == AL_EAXREVERB_GAIN);
static_assert(EaxReverbGainHf == AL_EAXREVERB_GAINHF);
static_assert(EaxReverbGainLf == AL_EAXREVERB_GAINLF);
static_assert(EaxReverbDecayTime == AL_EAXREVERB_DECAY_TIME);
static_assert(EaxReverbDecayHfRatio == AL_EAXREVERB_DECAY_HFRATIO);
static_assert(EaxReverbDecayLfRatio == AL_EAXREVERB_DECAY_LFRATIO);
static_assert(EaxReverbReflectionsGain == AL_EAXREVERB_REFLECTIONS_GAIN);
static_assert(EaxReverbReflectionsDelay == AL_EAXREVERB_REFLECTIONS_DELAY);
static_assert(EaxReverbReflectionsPan == AL_EAXREVERB_REFLECTIONS_PAN);
static_assert(EaxReverbLateReverbGain == AL_EAXREVERB_LATE_REVERB_GAIN);
static_assert(EaxReverbLateReverbDelay == AL_EAXREVERB_LATE_REVERB_DELAY);
static_assert(EaxReverbLateReverbPan == AL_EAXREVERB_LATE_REVERB_PAN);
static_assert(EaxReverbEchoTime == AL_EAXREVERB_ECHO_TIME);
static_assert(EaxReverbEchoDepth == AL_EAXREVERB_ECHO_DEPTH);
static_assert(EaxReverbModulationTime == AL_EAXREVERB_MODULATION_TIME);
static_assert(EaxReverbModulationDepth == AL_EAXREVERB_MODULATION_DEPTH);
static_assert(EaxReverbAirAbsorptionGainHf == AL_EAXREVERB_AIR_ABSORPTION_GAINHF);
static_assert(EaxReverbHfReference == AL_EAXREVERB_HFREFERENCE);
static_assert(EaxReverbLfReference == AL_EAXREVERB_LFREFERENCE);
static_assert(EaxReverbRoomRolloffFactor == AL_EAXREVERB_ROOM_ROLLOFF_FACTOR);
static_assert(EaxReverbDecayHfLimit == AL_EAXREVERB_DECAY_HFLIMIT);
static_assert(ChorusWaveform == AL_CHORUS_WAVEFORM);
static_assert(ChorusPhase == AL_CHORUS_PHASE);
static_assert(ChorusRate == AL_CHORUS_RATE);
static_assert(ChorusDepth == AL_CHORUS_DEPTH);
static_assert(ChorusFeedback == AL_CHORUS_FEEDBACK);
static_assert(ChorusDelay == AL_CHORUS_DELAY);
static_assert(DistortionEdge == AL_DISTORTION_EDGE);
static_assert(DistortionGain == AL_DISTORTION_GAIN);
static_assert(DistortionLowpassCutoff == AL_DISTORTION_LOWPASS_CUTOFF);
static_assert(DistortionEqCenter == AL_DISTORTION_EQCENTER);
static_assert(DistortionEqBandwidth == AL_DISTORTION_EQBANDWIDTH);
static_assert(EchoDelay == AL_ECHO_DELAY);
static_assert(EchoLrDelay == AL_ECHO_LRDELAY);
static_assert(EchoDamping == AL_ECHO_DAMPING);
static_assert(EchoFeedback == AL_ECHO_FEEDBACK);
static_assert(EchoSpread == AL_ECHO_SPREAD);
static_assert(FlangerWaveform == AL_FLANGER_WAVEFORM);
static_assert(FlangerPhase == AL_FLANGER_PHASE);
static_assert(FlangerRate == AL_FLANGER_RATE);
static_assert(FlangerDepth == AL_FLANGER_DEPTH);
static_assert(FlangerFeedback == AL_FLANGER_FEEDBACK);
static_assert(FlangerDelay == AL_FLANGER_DELAY);
static_assert(FrequencyShifterFrequency == AL_FREQUENCY_SHIFTER_FREQUENCY);
static_assert(FrequencyShifterLeftDirection == AL_FREQUENCY_SHIFTER_LEFT_DIRECTION);
static_assert(FrequencyShifterRightDirection == AL_FREQUENCY_SHIFTER_RIGHT_DIRECTION);
static_assert(VocalMorpherPhonemeA == AL_VOCAL_MORPHER_PHONEMEA);
static_assert(VocalMorpherPhonemeACoarseTuning == AL_VOCAL_MORPHER_PHONEMEA_COARSE_TUNING);
static_assert(VocalMorpherPhonemeB == AL_VOCAL_MORPHER_PHONEMEB);
static_assert(VocalMorpherPhonemeBCoarseTuning == AL_VOCAL_MORPHER_PHONEMEB_COARSE_TUNING);
static_assert(VocalMorpherWaveform == AL_VOCAL_MORPHER_WAVEFORM);
static_assert(VocalMorpherRate == AL_VOCAL_MORPHER_RATE);
static_assert(PitchShifterCoarseTune == AL_PITCH_SHIFTER_COARSE_TUNE);
static_assert(PitchShifterFineTune == AL_PITCH_SHIFTER_FINE_TUNE);
static_assert(RingModulatorFrequency == AL_RING_MODULATOR_FREQUENCY);
static_assert(RingModulatorHighpassCutoff == AL_RING_MODULATOR_HIGHPASS_CUTOFF);
static_assert(RingModulatorWaveform == AL_RING_MODULATOR_WAVEFORM);
static_assert(AutowahAttackTime == AL_AUTOWAH_ATTACK_TIME);
static_assert(AutowahReleaseTime == AL_AUTOWAH_RELEASE_TIME);
static_assert(AutowahResonance == AL_AUTOWAH_RESONANCE);
static_assert(AutowahPeakGain == AL_AUTOWAH_PEAK_GAIN);
static_assert(CompressorOnOff == AL_COMPRESSOR_ONOFF);
static_assert(EqualizerLowGain == AL_EQUALIZER_LOW_GAIN);
static_assert(EqualizerLowCutoff == AL_EQUALIZER_LOW_CUTOFF);
static_assert(EqualizerMid1Gain == AL_EQUALIZER_MID1_GAIN);
static_assert(EqualizerMid1Center == AL_EQUALIZER_MID1_CENTER);
static_assert(EqualizerMid1Width == AL_EQUALIZER_MID1_WIDTH);
static_assert(EqualizerMid2Gain == AL_EQUALIZER_MID2_GAIN);
static_assert(EqualizerMid2Center == AL_EQUALIZER_MID2_CENTER);
static_assert(EqualizerMid2Width == AL_EQUALIZER_MID2_WIDTH);
static_assert(EqualizerHighGain == AL_EQUALIZER_HIGH_GAIN);
static_assert(EqualizerHighCutoff == AL_EQUALIZER_HIGH_CUTOFF);

// Selects the setter and getter that Set and ExpectHolds use for a parameter. Float, integer and
// vector properties have separate entry points in EFX, and the wrong one is refused with an error.
enum class Kind { Float, Int, Vector };

// One parameter: the default the library must set, and a different valid
// value the effect holds beforehand, so that reading the default back proves
// the applier set it rather than OpenAL starting there.
struct Parameter {
    ALenum param;
    Kind kind;
    // Integer parameters are kept as floats too and cast on use, so they must be whole numbers.
    // For a vector this is the first component, and the other two are zero.
    float value;
    // Must differ from value and lie inside EFX's range. An equal number would let the test pass
    // without the applier doing anything, and one out of range would be refused when it is set.
    float before;
    const char* name;
};

// The expected numbers are written out here rather than taken from the library's table, so a
// changed default there fails a test until this list is changed as well.
const std::vector<Parameter> Reverb = {
    {AL_REVERB_DENSITY, Kind::Float, 1.0f, 0.5f, "density"},
    {AL_REVERB_DIFFUSION, Kind::Float, 1.0f, 0.5f, "diffusion"},
    {AL_REVERB_GAIN, Kind::Float, 0.32f, 0.9f, "gain"},
    {AL_REVERB_GAINHF, Kind::Float, 0.89f, 0.1f, "gain HF"},
    {AL_REVERB_DECAY_TIME, Kind::Float, 1.49f, 5.0f, "decay time"},
    {AL_REVERB_DECAY_HFRATIO, Kind::Float, 0.83f, 1.5f, "decay HF ratio"},
    {AL_REVERB_REFLECTIONS_GAIN, Kind::Float, 0.05f, 2.0f, "reflections gain"},
    {AL_REVERB_REFLECTIONS_DELAY, Kind::Float, 0.007f, 0.2f, "reflections delay"},
    {AL_REVERB_LATE_REVERB_GAIN, Kind::Float, 1.26f, 5.0f, "late reverb gain"},
    {AL_REVERB_LATE_REVERB_DELAY, Kind::Float, 0.011f, 0.05f, "late reverb delay"},
    {AL_REVERB_ROOM_ROLLOFF_FACTOR, Kind::Float, 0.0f, 5.0f, "room rolloff"},
    {AL_REVERB_AIR_ABSORPTION_GAINHF, Kind::Float, 0.994f, 0.9f, "air absorption"},
    {AL_REVERB_DECAY_HFLIMIT, Kind::Int, 1.0f, 0.0f, "decay HF limit"},
};

// Gain LF shows why the starting values matter. The library wants 0 while a new EAX reverb holds
// 1, so an applier that skipped this row would leave 1 behind and be caught. The two pans start at
// 0.5 on the first axis and must come back as the zero vector.
const std::vector<Parameter> EaxReverb = {
    {AL_EAXREVERB_DENSITY, Kind::Float, 1.0f, 0.5f, "density"},
    {AL_EAXREVERB_DIFFUSION, Kind::Float, 1.0f, 0.5f, "diffusion"},
    {AL_EAXREVERB_GAIN, Kind::Float, 0.32f, 0.9f, "gain"},
    {AL_EAXREVERB_GAINHF, Kind::Float, 0.89f, 0.1f, "gain HF"},
    {AL_EAXREVERB_GAINLF, Kind::Float, 0.0f, 1.0f, "gain LF (not EFX's 1.0)"},
    {AL_EAXREVERB_DECAY_TIME, Kind::Float, 1.49f, 5.0f, "decay time"},
    {AL_EAXREVERB_DECAY_HFRATIO, Kind::Float, 0.83f, 1.5f, "decay HF ratio"},
    {AL_EAXREVERB_DECAY_LFRATIO, Kind::Float, 1.0f, 1.5f, "decay LF ratio"},
    {AL_EAXREVERB_REFLECTIONS_GAIN, Kind::Float, 0.05f, 2.0f, "reflections gain"},
    {AL_EAXREVERB_REFLECTIONS_DELAY, Kind::Float, 0.007f, 0.2f, "reflections delay"},
    {AL_EAXREVERB_REFLECTIONS_PAN, Kind::Vector, 0.0f, 0.5f, "reflections pan"},
    {AL_EAXREVERB_LATE_REVERB_GAIN, Kind::Float, 1.26f, 5.0f, "late reverb gain"},
    {AL_EAXREVERB_LATE_REVERB_DELAY, Kind::Float, 0.011f, 0.05f, "late reverb delay"},
    {AL_EAXREVERB_LATE_REVERB_PAN, Kind::Vector, 0.0f, 0.5f, "late reverb pan"},
    {AL_EAXREVERB_ECHO_TIME, Kind::Float, 0.25f, 0.1f, "echo time"},
    {AL_EAXREVERB_ECHO_DEPTH, Kind::Float, 0.0f, 0.5f, "echo depth"},
    {AL_EAXREVERB_MODULATION_TIME, Kind::Float, 0.25f, 1.0f, "modulation time"},
    {AL_EAXREVERB_MODULATION_DEPTH, Kind::Float, 0.0f, 0.5f, "modulation depth"},
    {AL_EAXREVERB_AIR_ABSORPTION_GAINHF, Kind::Float, 0.994f, 0.9f, "air absorption"},
    {AL_EAXREVERB_HFREFERENCE, Kind::Float, 5000.0f, 10000.0f, "HF reference"},
    {AL_EAXREVERB_LFREFERENCE, Kind::Float, 250.0f, 500.0f, "LF reference"},
    {AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, Kind::Float, 0.0f, 5.0f, "room rolloff"},
    {AL_EAXREVERB_DECAY_HFLIMIT, Kind::Int, 1.0f, 0.0f, "decay HF limit"},
};

// Waveform, phase and the two tunings are integer properties: OpenAL Soft
// takes them only through the integer setter and reports them through the
// integer getter.
const std::vector<Parameter> Chorus = {
    {AL_CHORUS_WAVEFORM, Kind::Int, 1.0f, 0.0f, "waveform"},
    {AL_CHORUS_PHASE, Kind::Int, 90.0f, 45.0f, "phase"},
    {AL_CHORUS_RATE, Kind::Float, 1.1f, 5.0f, "rate"},
    {AL_CHORUS_DEPTH, Kind::Float, 0.1f, 0.9f, "depth"},
    {AL_CHORUS_FEEDBACK, Kind::Float, 0.25f, -0.5f, "feedback"},
    {AL_CHORUS_DELAY, Kind::Float, 0.016f, 0.001f, "delay"},
};

// Spread may be negative: its default of -1 is the lower end of EFX's range of -1 to 1, so the
// test starts from 0.5 on the other side of zero.
const std::vector<Parameter> Echo = {
    {AL_ECHO_DELAY, Kind::Float, 0.1f, 0.2f, "delay"},
    {AL_ECHO_LRDELAY, Kind::Float, 0.1f, 0.3f, "LR delay"},
    {AL_ECHO_DAMPING, Kind::Float, 0.5f, 0.9f, "damping"},
    {AL_ECHO_SPREAD, Kind::Float, -1.0f, 0.5f, "spread"},
    {AL_ECHO_FEEDBACK, Kind::Float, 0.5f, 0.1f, "feedback"},
};

// Both tunings go through the integer calls, so the coarse tune is first set to -5 and must read
// back as exactly 12 once the defaults are applied.
const std::vector<Parameter> PitchShifter = {
    {AL_PITCH_SHIFTER_COARSE_TUNE, Kind::Int, 12.0f, -5.0f, "coarse tune"},
    {AL_PITCH_SHIFTER_FINE_TUNE, Kind::Int, 0.0f, 20.0f, "fine tune"},
};

// All five are float properties, the three frequencies included, so whole values such as 8000
// still need the float setter.
const std::vector<Parameter> Distortion = {
    {AL_DISTORTION_EDGE, Kind::Float, 0.2f, 0.7f, "edge"},
    {AL_DISTORTION_GAIN, Kind::Float, 0.05f, 0.5f, "gain"},
    {AL_DISTORTION_LOWPASS_CUTOFF, Kind::Float, 8000.0f, 1000.0f, "low-pass cutoff"},
    {AL_DISTORTION_EQCENTER, Kind::Float, 3600.0f, 1000.0f, "EQ centre"},
    {AL_DISTORTION_EQBANDWIDTH, Kind::Float, 3600.0f, 1000.0f, "EQ bandwidth"},
};

// Ties the library's index for an effect kind to EFX's type for it. The two are separate
// numberings: index goes to the library's calls, type to OpenAL's.
struct Applier {
    unsigned index;
    ALint type;
    // Points at one of the namespace-level lists above, which outlive every test, so nothing here
    // is owned.
    const std::vector<Parameter>* parameters;
    const char* name;
};

// Shared by three tests: applying to a bare effect, attaching to a source, and applying without
// EFX. A kind added here is covered by all of them, and its index must then leave the list in
// KindsWithoutAnApplierFailWithoutCallingOpenAl.
const Applier Appliers[] = {
    {EffectReverb, AL_EFFECT_REVERB, &Reverb, "reverb"},
    {EffectEaxReverb, AL_EFFECT_EAXREVERB, &EaxReverb, "EAX reverb"},
    {EffectChorus, AL_EFFECT_CHORUS, &Chorus, "chorus"},
    {EffectDistortion, AL_EFFECT_DISTORTION, &Distortion, "distortion"},
    {EffectEcho, AL_EFFECT_ECHO, &Echo, "echo"},
    {EffectPitchShifter, AL_EFFECT_PITCH_SHIFTER, &PitchShifter, "pitch shifter"},
};

// Makes no error check itself. OpenAL keeps the first error until it is read, so the caller can
// set a whole list and then ask once whether anything was refused.
void Set(const EfxReadBack& efx, ALuint effect, const Parameter& p, float value) {
    switch (p.kind) {
    case Kind::Float: efx.effectf(effect, p.param, value); break;
    // The cast drops any fraction: -5.0 becomes -5, but 0.5 would silently become 0.
    case Kind::Int: efx.effecti(effect, p.param, static_cast<ALint>(value)); break;
    case Kind::Vector: {
        // Only the first axis carries the value, so the vector's length equals its size: 0.5 gives
        // {0.5, 0, 0}, inside the 0 to 1 allowed for a pan.
        const ALfloat v[3] = {value, 0.0f, 0.0f};
        efx.effectfv(effect, p.param, v);
        break;
    }
    }
}

// Reads one parameter back through the getter that matches its kind and compares it with value.
// The checks are non-fatal, so a wrong parameter is reported by name and the rest of the list is
// still examined.
void ExpectHolds(const EfxReadBack& efx, ALuint effect, const Parameter& p, float value) {
    switch (p.kind) {
    case Kind::Float: {
        // An impossible starting number makes a getter that writes nothing fail the comparison
        // instead of passing by chance.
        ALfloat got = -12345.0f;
        efx.getEffectf(effect, p.param, &got);
        EXPECT_FLOAT_EQ(got, value) << p.name;
        break;
    }
    case Kind::Int: {
        // The same guard as for floats. Zero would not do, since it is the expected value of some
        // integer parameters, such as the fine tune.
        ALint got = -12345;
        efx.getEffecti(effect, p.param, &got);
        EXPECT_EQ(got, static_cast<ALint>(value)) << p.name;
        break;
    }
    case Kind::Vector: {
        // All three components start away from zero because the last two are expected to be 0; a
        // getter that filled in only the first would otherwise go unnoticed.
        ALfloat got[3] = {-1.0f, -1.0f, -1.0f};
        efx.getEffectfv(effect, p.param, got);
        EXPECT_FLOAT_EQ(got[0], value) << p.name;
        EXPECT_FLOAT_EQ(got[1], 0.0f) << p.name;
        EXPECT_FLOAT_EQ(got[2], 0.0f) << p.name;
        break;
    }
    }
    // Catches a refused read and also clears the error, so that it is not blamed on the next
    // parameter. An error still pending from before the call would be reported here under this
    // parameter's name, so callers read theirs first.
    EXPECT_EQ(alGetError(), AL_NO_ERROR) << p.name;
}

// The table of defaults is written without OpenAL's headers, so every
// number, setter and range it holds is checked here against AL/efx.h's, and
// every value against its range. The rows are in the order the library sets
// them.
struct EfxRow {
    // The text name the library's table gives the parameter. It is compared exactly, so renaming
    // an entry there needs the same change here.
    const char* name;
    ALenum number;
    formats::EfxValueType type;
    float minimum;
    float maximum;
    // Compared only when ExpectRows is asked to, because the library departs from EFX on purpose
    // for some kinds, as with the EAX gain LF of 0 against EFX's 1.
    float efxDefault;
};

// Builds the four EFX constant names by pasting tokens, so number, range and default cannot come
// from different parameters. REVERB with DECAY_TIME gives AL_REVERB_DECAY_TIME,
// AL_REVERB_MIN_DECAY_TIME, AL_REVERB_MAX_DECAY_TIME and AL_REVERB_DEFAULT_DECAY_TIME. The values
// are positional and must follow the field order of EfxRow.
#define EFX_FLOAT(name, KIND, FIELD)                                                      \
    EfxRow {                                                                              \
        name, AL_##KIND##_##FIELD, formats::EfxValueType::Float, AL_##KIND##_MIN_##FIELD, \
            AL_##KIND##_MAX_##FIELD, AL_##KIND##_DEFAULT_##FIELD                          \
    }
// Differs from EFX_FLOAT only in the value type. The integer limits become floats inside braces,
// which the language allows because they are constants that a float holds exactly.
#define EFX_INTEGER(name, KIND, FIELD)                                                      \
    EfxRow {                                                                                \
        name, AL_##KIND##_##FIELD, formats::EfxValueType::Integer, AL_##KIND##_MIN_##FIELD, \
            AL_##KIND##_MAX_##FIELD, AL_##KIND##_DEFAULT_##FIELD                            \
    }
// EFX gives a pan no range: its length is 0 to 1, and EFX's default is the
// zero vector.
#define EFX_VECTOR(name, KIND, FIELD) \
    EfxRow { name, AL_##KIND##_##FIELD, formats::EfxValueType::Vector, 0.0f, 1.0f, 0.0f }

// Order counts, since ExpectRows compares by position. Room rolloff stands before air absorption
// here, unlike in the assertions at the top, and swapping the two would fail both rows.
const std::vector<EfxRow> ReverbRows = {
    EFX_FLOAT("density", REVERB, DENSITY),
    EFX_FLOAT("diffusion", REVERB, DIFFUSION),
    EFX_FLOAT("gain", REVERB, GAIN),
    EFX_FLOAT("gain-hf", REVERB, GAINHF),
    EFX_FLOAT("decay", REVERB, DECAY_TIME),
    EFX_FLOAT("decay-hf-ratio", REVERB, DECAY_HFRATIO),
    EFX_FLOAT("reflections-gain", REVERB, REFLECTIONS_GAIN),
    EFX_FLOAT("reflections-delay", REVERB, REFLECTIONS_DELAY),
    EFX_FLOAT("late-gain", REVERB, LATE_REVERB_GAIN),
    EFX_FLOAT("late-delay", REVERB, LATE_REVERB_DELAY),
    EFX_FLOAT("room-rolloff", REVERB, ROOM_ROLLOFF_FACTOR),
    EFX_FLOAT("air-absorption-hf", REVERB, AIR_ABSORPTION_GAINHF),
    EFX_INTEGER("decay-hf-limit", REVERB, DECAY_HFLIMIT),
};

// Has the only two vector rows, and its tail is ordered differently from the plain reverb's: air
// absorption comes first, then the two reference frequencies, then room rolloff. One list cannot
// be made from the other by adding rows.
const std::vector<EfxRow> EaxReverbRows = {
    EFX_FLOAT("density", EAXREVERB, DENSITY),
    EFX_FLOAT("diffusion", EAXREVERB, DIFFUSION),
    EFX_FLOAT("gain", EAXREVERB, GAIN),
    EFX_FLOAT("gain-hf", EAXREVERB, GAINHF),
    EFX_FLOAT("gain-lf", EAXREVERB, GAINLF),
    EFX_FLOAT("decay", EAXREVERB, DECAY_TIME),
    EFX_FLOAT("decay-hf-ratio", EAXREVERB, DECAY_HFRATIO),
    EFX_FLOAT("decay-lf-ratio", EAXREVERB, DECAY_LFRATIO),
    EFX_FLOAT("reflections-gain", EAXREVERB, REFLECTIONS_GAIN),
    EFX_FLOAT("reflections-delay", EAXREVERB, REFLECTIONS_DELAY),
    EFX_VECTOR("reflections-pan", EAXREVERB, REFLECTIONS_PAN),
    EFX_FLOAT("late-gain", EAXREVERB, LATE_REVERB_GAIN),
    EFX_FLOAT("late-delay", EAXREVERB, LATE_REVERB_DELAY),
    EFX_VECTOR("late-pan", EAXREVERB, LATE_REVERB_PAN),
    EFX_FLOAT("echo-time", EAXREVERB, ECHO_TIME),
    EFX_FLOAT("echo-depth", EAXREVERB, ECHO_DEPTH),
    EFX_FLOAT("modulation-time", EAXREVERB, MODULATION_TIME),
    EFX_FLOAT("modulation-depth", EAXREVERB, MODULATION_DEPTH),
    EFX_FLOAT("air-absorption-hf", EAXREVERB, AIR_ABSORPTION_GAINHF),
    EFX_FLOAT("hf-reference", EAXREVERB, HFREFERENCE),
    EFX_FLOAT("lf-reference", EAXREVERB, LFREFERENCE),
    EFX_FLOAT("room-rolloff", EAXREVERB, ROOM_ROLLOFF_FACTOR),
    EFX_INTEGER("decay-hf-limit", EAXREVERB, DECAY_HFLIMIT),
};

// Read the pairs from left to right, then down: waveform, phase, rate, depth, feedback, delay.
const std::vector<EfxRow> ChorusRows = {
    EFX_INTEGER("waveform", CHORUS, WAVEFORM), EFX_INTEGER("phase", CHORUS, PHASE),
    EFX_FLOAT("rate", CHORUS, RATE),           EFX_FLOAT("depth", CHORUS, DEPTH),
    EFX_FLOAT("feedback", CHORUS, FEEDBACK),   EFX_FLOAT("delay", CHORUS, DELAY),
};

const std::vector<EfxRow> DistortionRows = {
    EFX_FLOAT("edge", DISTORTION, EDGE),
    EFX_FLOAT("gain", DISTORTION, GAIN),
    EFX_FLOAT("lowpass-cutoff", DISTORTION, LOWPASS_CUTOFF),
    EFX_FLOAT("eq-center", DISTORTION, EQCENTER),
    EFX_FLOAT("eq-bandwidth", DISTORTION, EQBANDWIDTH),
};

// Spread comes before feedback, although EFX numbers them the other way round. The position
// follows the library's table, not the parameter number.
const std::vector<EfxRow> EchoRows = {
    EFX_FLOAT("delay", ECHO, DELAY),       EFX_FLOAT("lr-delay", ECHO, LRDELAY),
    EFX_FLOAT("damping", ECHO, DAMPING),   EFX_FLOAT("spread", ECHO, SPREAD),
    EFX_FLOAT("feedback", ECHO, FEEDBACK),
};

const std::vector<EfxRow> PitchShifterRows = {
    EFX_INTEGER("coarse", PITCH_SHIFTER, COARSE_TUNE),
    EFX_INTEGER("fine", PITCH_SHIFTER, FINE_TUNE),
};

const std::vector<EfxRow> LowpassRows = {EFX_FLOAT("gain", LOWPASS, GAIN),
                                         EFX_FLOAT("gain-hf", LOWPASS, GAINHF)};
const std::vector<EfxRow> HighpassRows = {EFX_FLOAT("gain", HIGHPASS, GAIN),
                                          EFX_FLOAT("gain-lf", HIGHPASS, GAINLF)};
// The HF gain precedes the LF gain. ADirectFilterHoldsItsKindAndGains lists them the other way
// round, which does no harm there because it looks each gain up by its number.
const std::vector<EfxRow> BandpassRows = {EFX_FLOAT("gain", BANDPASS, GAIN),
                                          EFX_FLOAT("gain-hf", BANDPASS, GAINHF),
                                          EFX_FLOAT("gain-lf", BANDPASS, GAINLF)};

// Flanger has no Parameter list above, so its values are checked through the table alone: against
// the range, and against EFX's default where the table says the library has no settings of its
// own.
const std::vector<EfxRow> FlangerRows = {
    EFX_INTEGER("waveform", FLANGER, WAVEFORM), EFX_INTEGER("phase", FLANGER, PHASE),
    EFX_FLOAT("rate", FLANGER, RATE),           EFX_FLOAT("depth", FLANGER, DEPTH),
    EFX_FLOAT("feedback", FLANGER, FEEDBACK),   EFX_FLOAT("delay", FLANGER, DELAY),
};

// The directions are integer choices while the frequency is a float, so a row of the wrong type
// would send a value to a setter that refuses it.
const std::vector<EfxRow> FrequencyShifterRows = {
    EFX_FLOAT("frequency", FREQUENCY_SHIFTER, FREQUENCY),
    EFX_INTEGER("left-direction", FREQUENCY_SHIFTER, LEFT_DIRECTION),
    EFX_INTEGER("right-direction", FREQUENCY_SHIFTER, RIGHT_DIRECTION),
};

// Everything but the rate is an integer property, including the two coarse tunings.
const std::vector<EfxRow> VocalMorpherRows = {
    EFX_INTEGER("phoneme-a", VOCAL_MORPHER, PHONEMEA),
    EFX_INTEGER("phoneme-a-tuning", VOCAL_MORPHER, PHONEMEA_COARSE_TUNING),
    EFX_INTEGER("phoneme-b", VOCAL_MORPHER, PHONEMEB),
    EFX_INTEGER("phoneme-b-tuning", VOCAL_MORPHER, PHONEMEB_COARSE_TUNING),
    EFX_INTEGER("waveform", VOCAL_MORPHER, WAVEFORM),
    EFX_FLOAT("rate", VOCAL_MORPHER, RATE),
};

const std::vector<EfxRow> RingModulatorRows = {
    EFX_FLOAT("frequency", RING_MODULATOR, FREQUENCY),
    EFX_FLOAT("highpass-cutoff", RING_MODULATOR, HIGHPASS_CUTOFF),
    EFX_INTEGER("waveform", RING_MODULATOR, WAVEFORM),
};

const std::vector<EfxRow> AutowahRows = {
    EFX_FLOAT("attack", AUTOWAH, ATTACK_TIME),
    EFX_FLOAT("release", AUTOWAH, RELEASE_TIME),
    EFX_FLOAT("resonance", AUTOWAH, RESONANCE),
    EFX_FLOAT("peak-gain", AUTOWAH, PEAK_GAIN),
};

// A single integer switch, so the library's table must hold exactly one entry for this kind.
const std::vector<EfxRow> CompressorRows = {EFX_INTEGER("on", COMPRESSOR, ONOFF)};

const std::vector<EfxRow> EqualizerRows = {
    EFX_FLOAT("low-gain", EQUALIZER, LOW_GAIN),
    EFX_FLOAT("low-cutoff", EQUALIZER, LOW_CUTOFF),
    EFX_FLOAT("mid1-gain", EQUALIZER, MID1_GAIN),
    EFX_FLOAT("mid1-center", EQUALIZER, MID1_CENTER),
    EFX_FLOAT("mid1-width", EQUALIZER, MID1_WIDTH),
    EFX_FLOAT("mid2-gain", EQUALIZER, MID2_GAIN),
    EFX_FLOAT("mid2-center", EQUALIZER, MID2_CENTER),
    EFX_FLOAT("mid2-width", EQUALIZER, MID2_WIDTH),
    EFX_FLOAT("high-gain", EQUALIZER, HIGH_GAIN),
    EFX_FLOAT("high-cutoff", EQUALIZER, HIGH_CUTOFF),
};

#undef EFX_FLOAT
#undef EFX_INTEGER
#undef EFX_VECTOR

// Compares one of the library's tables with the expected rows, position by position. It is used
// for effects and filters alike, and efxDefaults adds the comparison with EFX's own default value.
void ExpectRows(const formats::EfxParameter* parameters, std::size_t count,
                const std::vector<EfxRow>& rows, bool efxDefaults = false) {
    // Fatal, because the loop indexes both lists with one counter and a shorter row list would be
    // read past its end. It leaves only this function; the calling test goes on with its next
    // kind.
    ASSERT_EQ(count, rows.size());
    for (std::size_t i = 0; i < count; ++i) {
        const formats::EfxParameter& p = parameters[i];
        const EfxRow& row = rows[i];
        SCOPED_TRACE(row.name);
        // Turning the name into a string makes this compare the characters rather than two
        // pointers.
        EXPECT_EQ(std::string(p.name), row.name);
        EXPECT_EQ(p.number, row.number);
        EXPECT_EQ(p.type, row.type);
        EXPECT_FLOAT_EQ(p.minimum, row.minimum);
        EXPECT_FLOAT_EQ(p.maximum, row.maximum);
        // A vector's limits apply to its length, not to a single number, so the plain range check
        // is left out for pans.
        if (p.type != formats::EfxValueType::Vector) {
            EXPECT_GE(p.value, row.minimum);
            EXPECT_LE(p.value, row.maximum);
        }
        if (p.type == formats::EfxValueType::Integer) {
            // An integer setting stored as a float must survive the trip through int: 90 stays 90
            // and passes, while 0.5 would turn into 0 and fail.
            EXPECT_EQ(p.value, static_cast<float>(static_cast<int>(p.value)));
        }
        // Without this condition a deliberate departure would fail: the EAX gain LF is 0 in the
        // library and 1 in EFX.
        if (efxDefaults) {
            EXPECT_FLOAT_EQ(p.value, row.efxDefault);
        }
    }
}

// Needs no OpenAL context, since it compares constants and table entries only. It checks each
// kind's table, then the lookups by number, then the answers for indices outside the tables.
TEST(EffectDefaults, TheTableHoldsEfxsNumbersSettersAndRanges) {
    const struct {
        unsigned index;
        const std::vector<EfxRow>* rows;
    } kinds[] = {
        {EffectReverb, &ReverbRows},
        {EffectEaxReverb, &EaxReverbRows},
        {EffectChorus, &ChorusRows},
        {EffectDistortion, &DistortionRows},
        {EffectEcho, &EchoRows},
        {EffectFlanger, &FlangerRows},
        {EffectFrequencyShifter, &FrequencyShifterRows},
        {EffectVocalMorpher, &VocalMorpherRows},
        {EffectPitchShifter, &PitchShifterRows},
        {EffectRingModulator, &RingModulatorRows},
        {EffectAutowah, &AutowahRows},
        {EffectCompressor, &CompressorRows},
        {EffectEqualizer, &EqualizerRows},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(EffectIndexName(kind.index));
        const formats::EffectDefaults* parameters = formats::ParametersOfEffect(kind.index);
        // Fatal, since the pointer is used straight afterwards; a kind without a table ends the
        // test here.
        ASSERT_NE(parameters, nullptr);
        EXPECT_EQ(parameters->effectIndex, kind.index);
        EXPECT_EQ(parameters->librarySettings, IsAttachableEffect(kind.index));
        // Kinds without settings of the library's keep what OpenAL gives a
        // new effect, so the table must state EFX's defaults for them.
        ExpectRows(parameters->parameters, parameters->parameterCount, *kind.rows,
                   !parameters->librarySettings);
        // Looks every parameter up by its number as well. Comparing the name shows that the search
        // stayed within this kind, because other kinds reuse the same numbers.
        for (const EfxRow& row : *kind.rows) {
            const formats::EfxParameter* found =
                formats::FindEffectParameter(kind.index, static_cast<int>(row.number));
            ASSERT_NE(found, nullptr) << row.name;
            EXPECT_STREQ(found->name, row.name);
        }
        // EFX numbers an effect's parameters from 1, and the longest list, the EAX reverb's 23
        // rows, ends at 0x17. So 0 and 0x18 lie just outside on either side and must find nothing.
        EXPECT_EQ(formats::FindEffectParameter(kind.index, 0), nullptr);
        EXPECT_EQ(formats::FindEffectParameter(kind.index, 0x18), nullptr);
    }
    EXPECT_EQ(formats::ParametersOfEffect(EffectIndexCount), nullptr);
    // Runs one step past the last index on purpose, to cover the first invalid one.
    // DefaultsForEffect is the narrower lookup: it must answer for attachable kinds alone, while
    // ParametersOfEffect also answers for kinds that keep OpenAL's values.
    for (unsigned index = 0; index <= EffectIndexCount; ++index) {
        EXPECT_EQ(formats::DefaultsForEffect(index) != nullptr, IsAttachableEffect(index))
            << "index " << index;
    }

    // Indexed by filter kind, so the order must be that of the kind numbers. A new kind needs its
    // rows added in the same place: a missing initialiser becomes a null pointer, which the loop
    // below would dereference.
    const std::vector<EfxRow>* filters[FilterKindCount] = {&LowpassRows, &HighpassRows,
                                                           &BandpassRows};
    for (int kind = 0; kind < FilterKindCount; ++kind) {
        SCOPED_TRACE(FilterKindName(kind));
        const formats::FilterDefaults* defaults = formats::DefaultsForFilter(kind);
        ASSERT_NE(defaults, nullptr);
        EXPECT_EQ(defaults->filterKind, kind);
        // EFX's defaults are not asked for here, so a filter's gains need only lie within their
        // range.
        ExpectRows(defaults->gains, defaults->gainCount, *filters[kind]);
    }
    // One step outside at both ends: the kind is a signed int, so negative numbers have to be
    // turned down too.
    EXPECT_EQ(formats::DefaultsForFilter(-1), nullptr);
    EXPECT_EQ(formats::DefaultsForFilter(FilterKindCount), nullptr);
}

TEST(EffectDefaults, EachApplierSetsItsWholeTable) {
    WithEfx([](const EfxReadBack& efx) {
        for (const Applier& applier : Appliers) {
            SCOPED_TRACE(applier.name);
            ALuint effect = 0;
            efx.genEffects(1, &effect);
            // The type has to come first. A new effect has the null type, which takes no
            // parameters, and choosing a type loads that type's defaults, so doing it later would
            // wipe the starting values.
            efx.effecti(effect, AL_EFFECT_TYPE, applier.type);
            ASSERT_EQ(alGetError(), AL_NO_ERROR);
            for (const Parameter& p : *applier.parameters) Set(efx, effect, p, p.before);
            ASSERT_EQ(alGetError(), AL_NO_ERROR) << "a starting value was out of range";
            // Confirms that the starting values really arrived. Without this step, finding the
            // defaults afterwards would not prove that the applier wrote them.
            for (const Parameter& p : *applier.parameters) ExpectHolds(efx, effect, p, p.before);

            EXPECT_TRUE(ApplyEffectDefaults(applier.index, effect));
            // Reading the whole list back shows that no parameter was left at its starting value,
            // which the true result alone does not show.
            for (const Parameter& p : *applier.parameters) ExpectHolds(efx, effect, p, p.value);
            efx.deleteEffects(1, &effect);
        }
    });
}

// The values a source's attached effect holds, read back from OpenAL.
TEST(EffectDefaults, ASourcesAttachedReverbsHoldTheDefaults) {
    WithEfx([](const EfxReadBack& efx) {
        StartThreadRuntime();
        {
            // The inner block destroys the source, and with it its use of the runtime, before
            // StopThreadRuntime is called.
            StreamingSource source;
            for (const Applier& applier : Appliers) {
                SCOPED_TRACE(applier.name);
                // One source takes all the kinds in turn, so this also shows that a later
                // attachment replaces the type and values of the one before.
                ASSERT_TRUE(source.AttachEffect(static_cast<int>(applier.index)));
                // Asked for again after each attachment, because the name from the previous round
                // need not still be the current one.
                const ALuint effect = source.OpenAlEffect();
                ASSERT_NE(effect, 0u);
                ASSERT_EQ(efx.isEffect(effect), AL_TRUE);
                // Zero is EFX's null effect type, so a read that wrote nothing would not match any
                // of the types expected here.
                ALint type = 0;
                efx.getEffecti(effect, AL_EFFECT_TYPE, &type);
                EXPECT_EQ(type, applier.type);
                for (const Parameter& p : *applier.parameters) ExpectHolds(efx, effect, p, p.value);
            }
            EXPECT_NE(source.OpenAlEffectSlot(), 0u);
        }
        StopThreadRuntime();
    });
}

TEST(EffectDefaults, KindsWithoutAnApplierFailWithoutCallingOpenAl) {
    WithEfx([](const EfxReadBack& efx) {
        ALuint effect = 0;
        efx.genEffects(1, &effect);
        // A genuine reverb effect, so that a false result below must come from the index and not
        // from an invalid effect name.
        efx.effecti(effect, AL_EFFECT_TYPE, AL_EFFECT_REVERB);
        for (unsigned index : {5u, 6u, 7u, 9u, 10u, 11u, 12u, 13u, 1000u}) {
            // A pending error survives only if nothing read the error state.
            alGetError();
            ALfloat ignored = 0;
            // Asks for a listener property that does not exist, which leaves AL_INVALID_ENUM
            // pending. The call under test must not disturb it.
            alGetListenerf(0x7FFF, &ignored);
            EXPECT_FALSE(ApplyEffectDefaults(index, effect)) << "index " << index;
            // Still finding the planted error shows that the applier returned before reading the
            // error state. Reading it here also clears it for the next index.
            EXPECT_EQ(alGetError(), AL_INVALID_ENUM) << "index " << index;
        }
        efx.deleteEffects(1, &effect);
    });
}

TEST(EffectDefaults, ARefusedParameterFailsTheApplier) {
    WithEfx([](const EfxReadBack& efx) {
        // Reverb parameters mean nothing to an echo: OpenAL refuses them.
        ALuint echo = 0;
        efx.genEffects(1, &echo);
        efx.effecti(echo, AL_EFFECT_TYPE, AL_EFFECT_ECHO);
        // The effect is valid but of another type, so the failure has to be noticed from OpenAL's
        // error after the parameters are set.
        EXPECT_FALSE(ApplyEffectDefaults(EffectReverb, echo));
        EXPECT_EQ(alGetError(), AL_NO_ERROR) << "the applier reads the error away";
        // A name that is no effect at all.
        EXPECT_FALSE(ApplyEffectDefaults(EffectEcho, 0xDEAD));
        efx.deleteEffects(1, &echo);
    });
}

TEST(EffectDefaults, NothingAppliesWithoutEfx) {
    ASSERT_TRUE(RunScenario(WithOutput(Output::NullDevice), [] {
        AlContext al;
        // Makes sure that a context exists, so that the false results below are due to EFX being
        // absent and not to OpenAL being absent as a whole.
        ASSERT_TRUE(al.Ready());
        for (const Applier& applier : Appliers) {
            // The effect name 1 is arbitrary, as no effect can be created here; the call has to
            // fail before the name matters.
            EXPECT_FALSE(ApplyEffectDefaults(applier.index, 1)) << applier.name;
        }
    }));
}

// What OpenAL holds on a source's filter after SetDirectFilter, read back
// from OpenAL: the kind asked for and the gains of its cut band halved
// (OpenAL's own default for every gain is 1, so a 0.5 proves it was set).
TEST(EffectDefaults, ADirectFilterHoldsItsKindAndGains) {
    struct Gain {
        ALenum param;
        float value;
        const char* name;
    };
    struct FilterCase {
        int kind;
        ALint type;
        std::vector<Gain> gains;
        const char* name;
    };
    // The overall gain stays at 1 in each case and only the band gains drop to 0.5: HF for
    // low-pass, LF for high-pass, both for band-pass. An implementation that halved the overall
    // gain would therefore fail as well.
    const FilterCase cases[] = {
        {FilterLowpass,
         AL_FILTER_LOWPASS,
         {{AL_LOWPASS_GAIN, 1.0f, "gain"}, {AL_LOWPASS_GAINHF, 0.5f, "gain HF"}},
         "low-pass"},
        {FilterHighpass,
         AL_FILTER_HIGHPASS,
         {{AL_HIGHPASS_GAIN, 1.0f, "gain"}, {AL_HIGHPASS_GAINLF, 0.5f, "gain LF"}},
         "high-pass"},
        {FilterBandpass,
         AL_FILTER_BANDPASS,
         {{AL_BANDPASS_GAIN, 1.0f, "gain"},
          {AL_BANDPASS_GAINLF, 0.5f, "gain LF"},
          {AL_BANDPASS_GAINHF, 0.5f, "gain HF"}},
         "band-pass"},
    };
    WithEfx([&](const EfxReadBack& efx) {
        StartThreadRuntime();
        {
            for (const FilterCase& c : cases) {
                SCOPED_TRACE(c.name);
                // A fresh source for each case, because the first filter set on a source stays and
                // a second case would read back the first one's kind. It is destroyed at the end
                // of each round, before the runtime stops.
                StreamingSource source;
                // Taken before the filter is set, so that its fate can be checked afterwards. It
                // may be 0, meaning that the source had no filter yet.
                const ALuint placeholder = source.OpenAlFilter();
                ASSERT_TRUE(source.SetDirectFilter(c.kind));
                const ALuint filter = source.OpenAlFilter();
                ASSERT_NE(filter, 0u);
                ASSERT_EQ(efx.isFilter(filter), AL_TRUE);
                // Two outcomes need no check: there was no placeholder, or its name is still the
                // one in use. Otherwise the old name must no longer be a filter, which shows that
                // it was deleted and not leaked.
                if (placeholder != 0 && placeholder != filter) {
                    EXPECT_EQ(efx.isFilter(placeholder), AL_FALSE)
                        << "the placeholder filter was kept";
                }
                ALint type = 0;
                efx.getFilteri(filter, AL_FILTER_TYPE, &type);
                EXPECT_EQ(type, c.type);
                for (const Gain& g : c.gains) {
                    // Outside the 0 to 1 range of a filter gain, so an unwritten result cannot
                    // pass.
                    ALfloat got = -1.0f;
                    efx.getFilterf(filter, g.param, &got);
                    EXPECT_FLOAT_EQ(got, g.value) << g.name;
                }
                EXPECT_EQ(alGetError(), AL_NO_ERROR);

                // The first filter stays: another kind changes nothing.
                const int other = c.kind == FilterLowpass ? FilterHighpass : FilterLowpass;
                // The call still reports success although the request has no effect, so a true
                // result means that the source has a filter, not that it has this kind.
                EXPECT_TRUE(source.SetDirectFilter(other));
                // The same name shows that the filter was not replaced, and reading the type again
                // shows that it was not changed in place either.
                EXPECT_EQ(source.OpenAlFilter(), filter);
                efx.getFilteri(filter, AL_FILTER_TYPE, &type);
                EXPECT_EQ(type, c.type) << "a later call changed the filter";
            }
        }
        StopThreadRuntime();
    });
}

}  // namespace
}  // namespace ostrel
