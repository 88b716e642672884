#pragma once

#include <AL/alc.h>

namespace ostrel {

/// Where the device's Open sends the mix. By default the system's output
/// (platform::OpenOutputDevice); a program linked with the library's static
/// core may choose, before InitAudioDevice, an OpenAL Soft loopback device
/// (ALC_SOFT_loopback) that mixes 16-bit stereo at `frequency` only when the
/// program pulls samples from it: a render that runs as fast as the mixer
/// does rather than in real time. The shared library never chooses it.
///
/// Thread safety: set before InitAudioDevice, on the thread that calls it.
/// `hrtf` is the ALC_HRTF_SOFT value the context asks for (ALC_TRUE,
/// ALC_FALSE or ALC_DONT_CARE_SOFT): OpenAL Soft takes a loopback device's
/// HRTF from its attributes, not from its configuration.
void UseLoopbackOutput(ALCint frequency, ALCint hrtf);

/// Opens the chosen output: the system's, or a loopback device when one was
/// chosen. `attributes` receives the context attributes the output needs on
/// top of `base` (zero-terminated pairs; room for `capacity` ints). Null when
/// the output cannot be opened (no ALC_SOFT_loopback, or a render format it
/// refuses).
ALCdevice* OpenChosenOutput(const ALCint* base, ALCint* attributes, int capacity);

}  // namespace ostrel
