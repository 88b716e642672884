#pragma once

namespace ostrel {

/// The kinds of EFX effect, numbered as SoundSource::AttachEffect() and
/// AudioDevice::IsEffectSupported() take them. The numbers are part of the
/// interface and never change. Each is EFX's effect of that name
/// (AL_EFFECT_REVERB, AL_EFFECT_EAXREVERB, ...), with the parameters of the
/// enum named after it in effect_parameter.h.
enum EffectIndex : unsigned {
    EffectReverb = 0,            ///< standard reverb; parameters: ReverbParameter
    EffectEaxReverb = 1,         ///< EAX reverb; parameters: EaxReverbParameter
    EffectChorus = 2,            ///< chorus; parameters: ChorusParameter
    EffectDistortion = 3,        ///< distortion; parameters: DistortionParameter
    EffectEcho = 4,              ///< echo; parameters: EchoParameter
    EffectFlanger = 5,           ///< flanger; parameters: FlangerParameter
    EffectFrequencyShifter = 6,  ///< frequency shifter; parameters: FrequencyShifterParameter
    EffectVocalMorpher = 7,      ///< vocal morpher; parameters: VocalMorpherParameter
    EffectPitchShifter = 8,      ///< pitch shifter; parameters: PitchShifterParameter
    EffectRingModulator = 9,     ///< ring modulator; parameters: RingModulatorParameter
    EffectAutowah = 10,          ///< auto-wah; parameters: AutowahParameter
    EffectCompressor = 11,       ///< compressor; parameters: CompressorParameter
    EffectEqualizer = 12,        ///< four-band equalizer; parameters: EqualizerParameter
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
