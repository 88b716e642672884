#pragma once

namespace ostrel {

/// @file
/// The parameters of each effect kind, by EFX's own numbers, as
/// SoundSource::SetEffectParameter() and EffectEnvironment::SetParameter()
/// take them. Each kind numbers its parameters from 1, so a number means
/// something only together with the kind of the effect it is given to.
/// Parameters EFX keeps as integers (a waveform, a phase, a flag) are
/// passed as floats holding a whole number. The ranges are EFX's.

/// The reverb's parameters (EffectReverb).
enum ReverbParameter : int {
    ReverbDensity = 0x0001,              ///< 0 to 1
    ReverbDiffusion = 0x0002,            ///< 0 to 1
    ReverbGain = 0x0003,                 ///< 0 to 1
    ReverbGainHf = 0x0004,               ///< 0 to 1
    ReverbDecayTime = 0x0005,            ///< 0.1 to 20 seconds
    ReverbDecayHfRatio = 0x0006,         ///< 0.1 to 2
    ReverbReflectionsGain = 0x0007,      ///< 0 to 3.16
    ReverbReflectionsDelay = 0x0008,     ///< 0 to 0.3 seconds
    ReverbLateReverbGain = 0x0009,       ///< 0 to 10
    ReverbLateReverbDelay = 0x000A,      ///< 0 to 0.1 seconds
    ReverbAirAbsorptionGainHf = 0x000B,  ///< 0.892 to 1
    ReverbRoomRolloffFactor = 0x000C,    ///< 0 to 10
    ReverbDecayHfLimit = 0x000D,         ///< 0 or 1
};

/// The EAX reverb's parameters (EffectEaxReverb). The two pans are vectors
/// (SoundSource::SetEffectParameterVector()) of length 0 to 1.
enum EaxReverbParameter : int {
    EaxReverbDensity = 0x0001,              ///< 0 to 1
    EaxReverbDiffusion = 0x0002,            ///< 0 to 1
    EaxReverbGain = 0x0003,                 ///< 0 to 1
    EaxReverbGainHf = 0x0004,               ///< 0 to 1
    EaxReverbGainLf = 0x0005,               ///< 0 to 1
    EaxReverbDecayTime = 0x0006,            ///< 0.1 to 20 seconds
    EaxReverbDecayHfRatio = 0x0007,         ///< 0.1 to 2
    EaxReverbDecayLfRatio = 0x0008,         ///< 0.1 to 2
    EaxReverbReflectionsGain = 0x0009,      ///< 0 to 3.16
    EaxReverbReflectionsDelay = 0x000A,     ///< 0 to 0.3 seconds
    EaxReverbReflectionsPan = 0x000B,       ///< a vector
    EaxReverbLateReverbGain = 0x000C,       ///< 0 to 10
    EaxReverbLateReverbDelay = 0x000D,      ///< 0 to 0.1 seconds
    EaxReverbLateReverbPan = 0x000E,        ///< a vector
    EaxReverbEchoTime = 0x000F,             ///< 0.075 to 0.25 seconds
    EaxReverbEchoDepth = 0x0010,            ///< 0 to 1
    EaxReverbModulationTime = 0x0011,       ///< 0.04 to 4 seconds
    EaxReverbModulationDepth = 0x0012,      ///< 0 to 1
    EaxReverbAirAbsorptionGainHf = 0x0013,  ///< 0.892 to 1
    EaxReverbHfReference = 0x0014,          ///< 1000 to 20000 Hz
    EaxReverbLfReference = 0x0015,          ///< 20 to 1000 Hz
    EaxReverbRoomRolloffFactor = 0x0016,    ///< 0 to 10
    EaxReverbDecayHfLimit = 0x0017,         ///< 0 or 1
};

/// The chorus's parameters (EffectChorus).
enum ChorusParameter : int {
    ChorusWaveform = 0x0001,  ///< 0 sinusoid, 1 triangle
    ChorusPhase = 0x0002,     ///< -180 to 180 degrees, whole
    ChorusRate = 0x0003,      ///< 0 to 10 Hz
    ChorusDepth = 0x0004,     ///< 0 to 1
    ChorusFeedback = 0x0005,  ///< -1 to 1
    ChorusDelay = 0x0006,     ///< 0 to 0.016 seconds
};

/// The distortion's parameters (EffectDistortion).
enum DistortionParameter : int {
    DistortionEdge = 0x0001,           ///< 0 to 1
    DistortionGain = 0x0002,           ///< 0.01 to 1
    DistortionLowpassCutoff = 0x0003,  ///< 80 to 24000 Hz
    DistortionEqCenter = 0x0004,       ///< 80 to 24000 Hz
    DistortionEqBandwidth = 0x0005,    ///< 80 to 24000 Hz
};

/// The echo's parameters (EffectEcho).
enum EchoParameter : int {
    EchoDelay = 0x0001,     ///< 0 to 0.207 seconds
    EchoLrDelay = 0x0002,   ///< 0 to 0.404 seconds
    EchoDamping = 0x0003,   ///< 0 to 0.99
    EchoFeedback = 0x0004,  ///< 0 to 1
    EchoSpread = 0x0005,    ///< -1 to 1
};

/// The flanger's parameters (EffectFlanger).
enum FlangerParameter : int {
    FlangerWaveform = 0x0001,  ///< 0 sinusoid, 1 triangle
    FlangerPhase = 0x0002,     ///< -180 to 180 degrees, whole
    FlangerRate = 0x0003,      ///< 0 to 10 Hz
    FlangerDepth = 0x0004,     ///< 0 to 1
    FlangerFeedback = 0x0005,  ///< -1 to 1
    FlangerDelay = 0x0006,     ///< 0 to 0.004 seconds
};

/// The frequency shifter's parameters (EffectFrequencyShifter).
enum FrequencyShifterParameter : int {
    FrequencyShifterFrequency = 0x0001,       ///< 0 to 24000 Hz
    FrequencyShifterLeftDirection = 0x0002,   ///< 0 down, 1 up, 2 off
    FrequencyShifterRightDirection = 0x0003,  ///< 0 down, 1 up, 2 off
};

/// The vocal morpher's parameters (EffectVocalMorpher).
enum VocalMorpherParameter : int {
    VocalMorpherPhonemeA = 0x0001,              ///< 0 to 29 (EFX's phoneme list)
    VocalMorpherPhonemeACoarseTuning = 0x0002,  ///< -24 to 24 semitones
    VocalMorpherPhonemeB = 0x0003,              ///< 0 to 29
    VocalMorpherPhonemeBCoarseTuning = 0x0004,  ///< -24 to 24 semitones
    VocalMorpherWaveform = 0x0005,              ///< 0 sinusoid, 1 triangle, 2 sawtooth
    VocalMorpherRate = 0x0006,                  ///< 0 to 10 Hz
};

/// The pitch shifter's parameters (EffectPitchShifter).
enum PitchShifterParameter : int {
    PitchShifterCoarseTune = 0x0001,  ///< -12 to 12 semitones
    PitchShifterFineTune = 0x0002,    ///< -50 to 50 cents
};

/// The ring modulator's parameters (EffectRingModulator).
enum RingModulatorParameter : int {
    RingModulatorFrequency = 0x0001,       ///< 0 to 8000 Hz
    RingModulatorHighpassCutoff = 0x0002,  ///< 0 to 24000 Hz
    RingModulatorWaveform = 0x0003,        ///< 0 sinusoid, 1 sawtooth, 2 square
};

/// The auto-wah's parameters (EffectAutowah).
enum AutowahParameter : int {
    AutowahAttackTime = 0x0001,   ///< 0.0001 to 1 seconds
    AutowahReleaseTime = 0x0002,  ///< 0.0001 to 1 seconds
    AutowahResonance = 0x0003,    ///< 2 to 1000
    AutowahPeakGain = 0x0004,     ///< 0.00003 to 31621
};

/// The compressor's one parameter (EffectCompressor).
enum CompressorParameter : int {
    CompressorOnOff = 0x0001,  ///< 0 off, 1 on
};

/// The equalizer's parameters (EffectEqualizer).
enum EqualizerParameter : int {
    EqualizerLowGain = 0x0001,     ///< 0.126 to 7.943
    EqualizerLowCutoff = 0x0002,   ///< 50 to 800 Hz
    EqualizerMid1Gain = 0x0003,    ///< 0.126 to 7.943
    EqualizerMid1Center = 0x0004,  ///< 200 to 3000 Hz
    EqualizerMid1Width = 0x0005,   ///< 0.01 to 1 octaves
    EqualizerMid2Gain = 0x0006,    ///< 0.126 to 7.943
    EqualizerMid2Center = 0x0007,  ///< 1000 to 8000 Hz
    EqualizerMid2Width = 0x0008,   ///< 0.01 to 1 octaves
    EqualizerHighGain = 0x0009,    ///< 0.126 to 7.943
    EqualizerHighCutoff = 0x000A,  ///< 4000 to 16000 Hz
};

}  // namespace ostrel
