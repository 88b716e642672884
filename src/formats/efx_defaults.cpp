/*
 * Holds constant tables of the EFX effect and filter parameters, with the value and range of each,
 * and looks them up. Effects and Filters gather the tables by kind, and the lookup functions index
 * them directly with the caller's number, so the order of their rows matters; static_asserts check
 * the effect order and the filter gain numbers at build time. The lookups return pointers into
 * these tables, which last as long as the program and are not the caller's to free, or null when
 * nothing matches.
 */
#include "formats/efx_defaults.h"

#include <ostrel/effect_index.h>
#include <ostrel/filter_kind.h>

#include <iterator>

namespace ostrel::formats {

namespace {

// Values and ranges are written as floats whatever the row's type. Integer rows hold whole numbers
// that a float keeps exactly, such as 90.0f for the chorus phase.
constexpr EfxValueType Float = EfxValueType::Float;
// Waveform, phase, the two tunings and the decay HF limits are integer
// properties; drivers such as OpenAL Soft refuse them through the float
// setter.
constexpr EfxValueType Integer = EfxValueType::Integer;
// Used by the two EAX reverb pans, which OpenAL takes as three floats although their rows hold a
// single number.
constexpr EfxValueType Vector = EfxValueType::Vector;

// Each row: EFX's number, the name, how it is sent, the library's value,
// EFX's range, the unit.
constexpr EfxParameter Reverb[] = {
    {0x0001, "density", Float, 1.0f, 0.0f, 1.0f, ""},
    {0x0002, "diffusion", Float, 1.0f, 0.0f, 1.0f, ""},
    {0x0003, "gain", Float, 0.32f, 0.0f, 1.0f, ""},
    {0x0004, "gain-hf", Float, 0.89f, 0.0f, 1.0f, ""},
    {0x0005, "decay", Float, 1.49f, 0.1f, 20.0f, "s"},
    {0x0006, "decay-hf-ratio", Float, 0.83f, 0.1f, 2.0f, ""},
    {0x0007, "reflections-gain", Float, 0.05f, 0.0f, 3.16f, ""},
    {0x0008, "reflections-delay", Float, 0.007f, 0.0f, 0.3f, "s"},
    {0x0009, "late-gain", Float, 1.26f, 0.0f, 10.0f, ""},
    {0x000A, "late-delay", Float, 0.011f, 0.0f, 0.1f, "s"},
    {0x000C, "room-rolloff", Float, 0.0f, 0.0f, 10.0f, ""},
    {0x000B, "air-absorption-hf", Float, 0.994f, 0.892f, 1.0f, ""},
    {0x000D, "decay-hf-limit", Integer, 1.0f, 0.0f, 1.0f, ""},
};

// Numbers mean something only together with the effect: 0x0005 is gain-lf here but decay in
// Reverb, so rows cannot be copied between the two tables by number.
constexpr EfxParameter EaxReverb[] = {
    {0x0001, "density", Float, 1.0f, 0.0f, 1.0f, ""},
    {0x0002, "diffusion", Float, 1.0f, 0.0f, 1.0f, ""},
    {0x0003, "gain", Float, 0.32f, 0.0f, 1.0f, ""},
    {0x0004, "gain-hf", Float, 0.89f, 0.0f, 1.0f, ""},
    // 0.0, not EFX's own 1.0.
    {0x0005, "gain-lf", Float, 0.0f, 0.0f, 1.0f, ""},
    {0x0006, "decay", Float, 1.49f, 0.1f, 20.0f, "s"},
    {0x0007, "decay-hf-ratio", Float, 0.83f, 0.1f, 2.0f, ""},
    {0x0008, "decay-lf-ratio", Float, 1.0f, 0.1f, 2.0f, ""},
    {0x0009, "reflections-gain", Float, 0.05f, 0.0f, 3.16f, ""},
    {0x000A, "reflections-delay", Float, 0.007f, 0.0f, 0.3f, "s"},
    {0x000B, "reflections-pan", Vector, 0.0f, 0.0f, 1.0f, ""},
    {0x000C, "late-gain", Float, 1.26f, 0.0f, 10.0f, ""},
    {0x000D, "late-delay", Float, 0.011f, 0.0f, 0.1f, "s"},
    {0x000E, "late-pan", Vector, 0.0f, 0.0f, 1.0f, ""},
    {0x000F, "echo-time", Float, 0.25f, 0.075f, 0.25f, "s"},
    {0x0010, "echo-depth", Float, 0.0f, 0.0f, 1.0f, ""},
    {0x0011, "modulation-time", Float, 0.25f, 0.04f, 4.0f, "s"},
    {0x0012, "modulation-depth", Float, 0.0f, 0.0f, 1.0f, ""},
    {0x0013, "air-absorption-hf", Float, 0.994f, 0.892f, 1.0f, ""},
    {0x0014, "hf-reference", Float, 5000.0f, 1000.0f, 20000.0f, "Hz"},
    {0x0015, "lf-reference", Float, 250.0f, 20.0f, 1000.0f, "Hz"},
    {0x0016, "room-rolloff", Float, 0.0f, 0.0f, 10.0f, ""},
    {0x0017, "decay-hf-limit", Integer, 1.0f, 0.0f, 1.0f, ""},
};

// Flanger has the same six names and numbers but not the same values or limits: the delay may
// reach 0.016 s here and only 0.004 s there.
constexpr EfxParameter Chorus[] = {
    {0x0001, "waveform", Integer, 1.0f, 0.0f, 1.0f, ""},
    {0x0002, "phase", Integer, 90.0f, -180.0f, 180.0f, "deg"},
    {0x0003, "rate", Float, 1.1f, 0.0f, 10.0f, "Hz"},
    {0x0004, "depth", Float, 0.1f, 0.0f, 1.0f, ""},
    {0x0005, "feedback", Float, 0.25f, -1.0f, 1.0f, ""},
    {0x0006, "delay", Float, 0.016f, 0.0f, 0.016f, "s"},
};

// The gain cannot go down to zero, its floor being 0.01. It is a linear factor, so 0.05 is about
// -26 dB.
constexpr EfxParameter Distortion[] = {
    {0x0001, "edge", Float, 0.2f, 0.0f, 1.0f, ""},
    {0x0002, "gain", Float, 0.05f, 0.01f, 1.0f, ""},
    {0x0003, "lowpass-cutoff", Float, 8000.0f, 80.0f, 24000.0f, "Hz"},
    {0x0004, "eq-center", Float, 3600.0f, 80.0f, 24000.0f, "Hz"},
    {0x0005, "eq-bandwidth", Float, 3600.0f, 80.0f, 24000.0f, "Hz"},
};

// Spread, 0x0005, stands before feedback, 0x0004, so a row's place does not give its number.
constexpr EfxParameter Echo[] = {
    {0x0001, "delay", Float, 0.1f, 0.0f, 0.207f, "s"},
    {0x0002, "lr-delay", Float, 0.1f, 0.0f, 0.404f, "s"},
    {0x0003, "damping", Float, 0.5f, 0.0f, 0.99f, ""},
    {0x0005, "spread", Float, -1.0f, -1.0f, 1.0f, ""},
    {0x0004, "feedback", Float, 0.5f, 0.0f, 1.0f, ""},
};

// The two add up: 12 semitones and 0 cents shift the sound one octave up, doubling its frequency.
// Fine tuning covers half a semitone either way.
constexpr EfxParameter PitchShifter[] = {
    {0x0001, "coarse", Integer, 12.0f, -12.0f, 12.0f, "semitones"},
    {0x0002, "fine", Integer, 0.0f, -50.0f, 50.0f, "cents"},
};

// The kinds below have no settings of the library's: an effect of theirs
// keeps what OpenAL gives a new one, EFX's defaults, which are their values.

constexpr EfxParameter Flanger[] = {
    {0x0001, "waveform", Integer, 1.0f, 0.0f, 1.0f, ""},
    {0x0002, "phase", Integer, 0.0f, -180.0f, 180.0f, "deg"},
    {0x0003, "rate", Float, 0.27f, 0.0f, 10.0f, "Hz"},
    {0x0004, "depth", Float, 1.0f, 0.0f, 1.0f, ""},
    {0x0005, "feedback", Float, -0.5f, -1.0f, 1.0f, ""},
    {0x0006, "delay", Float, 0.002f, 0.0f, 0.004f, "s"},
};

// With the frequency at 0.0 there is nothing to shift, so the directions matter only once it is
// raised.
constexpr EfxParameter FrequencyShifter[] = {
    {0x0001, "frequency", Float, 0.0f, 0.0f, 24000.0f, "Hz"},
    {0x0002, "left-direction", Integer, 0.0f, 0.0f, 2.0f, ""},
    {0x0003, "right-direction", Integer, 0.0f, 0.0f, 2.0f, ""},
};

// Tunings are whole semitones, and their limit of 24 is two octaves up or down.
constexpr EfxParameter VocalMorpher[] = {
    {0x0001, "phoneme-a", Integer, 0.0f, 0.0f, 29.0f, ""},
    {0x0002, "phoneme-a-tuning", Integer, 0.0f, -24.0f, 24.0f, "semitones"},
    {0x0003, "phoneme-b", Integer, 10.0f, 0.0f, 29.0f, ""},
    {0x0004, "phoneme-b-tuning", Integer, 0.0f, -24.0f, 24.0f, "semitones"},
    {0x0005, "waveform", Integer, 0.0f, 0.0f, 2.0f, ""},
    {0x0006, "rate", Float, 1.41f, 0.0f, 10.0f, "Hz"},
};

// The carrier frequency ends at 8000 Hz, while the frequency shifter's parameter of the same name
// and number goes up to 24000 Hz.
constexpr EfxParameter RingModulator[] = {
    {0x0001, "frequency", Float, 440.0f, 0.0f, 8000.0f, "Hz"},
    {0x0002, "highpass-cutoff", Float, 800.0f, 0.0f, 24000.0f, "Hz"},
    {0x0003, "waveform", Integer, 0.0f, 0.0f, 2.0f, ""},
};

// Both times have a lower limit just above zero, so 0.0 is out of range for them. The peak gain is
// linear: 11.22 is about 21 dB.
constexpr EfxParameter Autowah[] = {
    {0x0001, "attack", Float, 0.06f, 0.0001f, 1.0f, "s"},
    {0x0002, "release", Float, 0.06f, 0.0001f, 1.0f, "s"},
    {0x0003, "resonance", Float, 1000.0f, 2.0f, 1000.0f, ""},
    {0x0004, "peak-gain", Float, 11.22f, 0.00003f, 31621.0f, ""},
};

// The one setting is a switch, sent as an integer: 0 for off, 1 for on.
constexpr EfxParameter Compressor[] = {
    {0x0001, "on", Integer, 1.0f, 0.0f, 1.0f, ""},
};

// Gains are linear factors, and 0.126 to 7.943 is about -18 to +18 dB. At 1.0 a band is left as it
// is, so these values together change nothing in the sound.
constexpr EfxParameter Equalizer[] = {
    {0x0001, "low-gain", Float, 1.0f, 0.126f, 7.943f, ""},
    {0x0002, "low-cutoff", Float, 200.0f, 50.0f, 800.0f, "Hz"},
    {0x0003, "mid1-gain", Float, 1.0f, 0.126f, 7.943f, ""},
    {0x0004, "mid1-center", Float, 500.0f, 200.0f, 3000.0f, "Hz"},
    {0x0005, "mid1-width", Float, 1.0f, 0.01f, 1.0f, "octaves"},
    {0x0006, "mid2-gain", Float, 1.0f, 0.126f, 7.943f, ""},
    {0x0007, "mid2-center", Float, 3000.0f, 1000.0f, 8000.0f, "Hz"},
    {0x0008, "mid2-width", Float, 1.0f, 0.01f, 1.0f, "octaves"},
    {0x0009, "high-gain", Float, 1.0f, 0.126f, 7.943f, ""},
    {0x000A, "high-cutoff", Float, 6000.0f, 4000.0f, 16000.0f, "Hz"},
};

// N is deduced from the array, so the parameter count follows when a row is added or removed. The
// last field is what DefaultsForEffect reads as librarySettings.
template <std::size_t N>
constexpr EffectDefaults Kind(unsigned index, const EfxParameter (&parameters)[N]) {
    return {index, parameters, N, IsAttachableEffect(index)};
}

// Every kind, in the order of their numbers.
constexpr EffectDefaults Effects[EffectIndexCount] = {
    Kind(EffectReverb, Reverb),
    Kind(EffectEaxReverb, EaxReverb),
    Kind(EffectChorus, Chorus),
    Kind(EffectDistortion, Distortion),
    Kind(EffectEcho, Echo),
    Kind(EffectFlanger, Flanger),
    Kind(EffectFrequencyShifter, FrequencyShifter),
    Kind(EffectVocalMorpher, VocalMorpher),
    Kind(EffectPitchShifter, PitchShifter),
    Kind(EffectRingModulator, RingModulator),
    Kind(EffectAutowah, Autowah),
    Kind(EffectCompressor, Compressor),
    Kind(EffectEqualizer, Equalizer),
};

constexpr bool EveryKindInItsPlace() {
    // Lookups trust an entry's position, so its own index must equal it. Swapping the Echo and
    // Flanger lines, for example, would hand out one effect's parameters for the other; here it
    // stops the build.
    for (unsigned index = 0; index < EffectIndexCount; ++index) {
        if (Effects[index].effectIndex != index) return false;
    }
    return true;
}

static_assert(EveryKindInItsPlace(), "the effect kinds are out of order");

// Each filter cuts one band (both, for the band-pass) to half its gain and
// passes the rest as it is.
constexpr EfxParameter Lowpass[] = {
    {0x0001, "gain", Float, 1.0f, 0.0f, 1.0f, ""},
    {0x0002, "gain-hf", Float, 0.5f, 0.0f, 1.0f, ""},
};

// Number 0x0002 is gain-lf here but gain-hf in Lowpass, so a gain number has to be read with its
// filter kind.
constexpr EfxParameter Highpass[] = {
    {0x0001, "gain", Float, 1.0f, 0.0f, 1.0f, ""},
    {0x0002, "gain-lf", Float, 0.5f, 0.0f, 1.0f, ""},
};

// Rows run 1, 3, 2: the second row is gain number 3. Code that walks them must use each row's
// number, not its index plus one.
constexpr EfxParameter Bandpass[] = {
    {0x0001, "gain", Float, 1.0f, 0.0f, 1.0f, ""},
    {0x0003, "gain-hf", Float, 0.5f, 0.0f, 1.0f, ""},
    {0x0002, "gain-lf", Float, 0.5f, 0.0f, 1.0f, ""},
};

// DefaultsForFilter indexes this by filter kind, so each entry must stand at its kind's number;
// the assert below looks at gain numbers only.
constexpr FilterDefaults Filters[FilterKindCount] = {
    {FilterLowpass, Lowpass, std::size(Lowpass)},
    {FilterHighpass, Highpass, std::size(Highpass)},
    {FilterBandpass, Bandpass, std::size(Bandpass)},
};

// A filter's gains are numbered 1 to its count, which is the order
// SetDirectFilterGains takes them in.
constexpr bool GainsNumberedFromOne() {
    // Tests the range, not the order: the band-pass's 1, 3, 2 pass because its count is 3, while a
    // 4 there would fail.
    for (const FilterDefaults& filter : Filters) {
        for (std::size_t i = 0; i < filter.gainCount; ++i) {
            const int number = filter.gains[i].number;
            if (number < 1 || number > static_cast<int>(filter.gainCount)) return false;
        }
    }
    return true;
}

static_assert(GainsNumberedFromOne(), "a filter gain is numbered outside 1 to its count");

}  // namespace

// Finds any known kind, with library settings or without. The index is unsigned, so one comparison
// covers both ends: a -1 converted to it becomes a huge number and gives null.
const EffectDefaults* ParametersOfEffect(unsigned index) {
    return index < EffectIndexCount ? &Effects[index] : nullptr;
}

// Null has two meanings here: an unknown index, or a known kind without library settings, whose
// new effects keep OpenAL's own values. ParametersOfEffect tells the two apart.
const EffectDefaults* DefaultsForEffect(unsigned index) {
    const EffectDefaults* kind = ParametersOfEffect(index);
    return kind != nullptr && kind->librarySettings ? kind : nullptr;
}

// Searches by number because rows may be out of order. In Reverb, 0x000B is at index 11, after
// 0x000C at index 10, so taking number - 1 as the index would return room-rolloff instead of
// air-absorption-hf.
const EfxParameter* FindEffectParameter(unsigned index, int number) {
    const EffectDefaults* kind = ParametersOfEffect(index);
    if (kind == nullptr) return nullptr;
    for (std::size_t i = 0; i < kind->parameterCount; ++i) {
        if (kind->parameters[i].number == number) return &kind->parameters[i];
    }
    return nullptr;
}

// The kind is signed, unlike an effect index, so negative numbers need their own test before the
// table is indexed.
const FilterDefaults* DefaultsForFilter(int kind) {
    return kind >= 0 && kind < FilterKindCount ? &Filters[kind] : nullptr;
}

}  // namespace ostrel::formats
