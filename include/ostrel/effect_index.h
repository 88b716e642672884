#pragma once

namespace ostrel {

/// The kinds of EFX effect, numbered as SoundSource::AttachEffect() and
/// AudioDevice::IsEffectSupported() take them. The numbers are part of the
/// interface and never change.
enum EffectIndex : unsigned {
    EffectReverb = 0,
    EffectEaxReverb = 1,
    EffectChorus = 2,
    EffectDistortion = 3,
    EffectEcho = 4,
    EffectFlanger = 5,
    EffectFrequencyShifter = 6,
    EffectVocalMorpher = 7,
    EffectPitchShifter = 8,
    EffectRingModulator = 9,
    EffectAutowah = 10,
    EffectCompressor = 11,
    EffectEqualizer = 12,
};

/// How many effect kinds there are: the valid indices are 0 to EffectIndexCount - 1.
inline constexpr unsigned EffectIndexCount = 13;

/// A name for people ("EAX reverb", "pitch shifter"), or null for a number
/// that is no effect kind. Thread safety: any thread.
constexpr const char* EffectIndexName(unsigned index) noexcept {
    constexpr const char* Names[EffectIndexCount] = {
        "reverb",   "EAX reverb",        "chorus",        "distortion",    "echo",
        "flanger",  "frequency shifter", "vocal morpher", "pitch shifter", "ring modulator",
        "auto-wah", "compressor",        "equalizer",
    };
    return index < EffectIndexCount ? Names[index] : nullptr;
}

/// Whether SoundSource::AttachEffect() can attach this kind at all: the
/// library has settings for these kinds only. The driver must support the
/// kind as well (AudioDevice::IsEffectSupported()). Thread safety: any thread.
constexpr bool IsAttachableEffect(unsigned index) noexcept {
    return index == EffectReverb || index == EffectEaxReverb || index == EffectChorus ||
           index == EffectDistortion || index == EffectEcho || index == EffectPitchShifter;
}

}  // namespace ostrel
