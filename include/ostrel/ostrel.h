#pragma once

/// Ostrel: 3D positioned sound, streamed from disk, with EFX effects and
/// recording, over OpenAL.

#include <ostrel/audio_device.h>
#include <ostrel/audio_listener.h>
#include <ostrel/recorder.h>
#include <ostrel/sound_source.h>
#include <ostrel/spatial_object.h>

#if defined(OSTREL_BUILDING_LIBRARY)
#define OSTREL_API extern "C" __attribute__((visibility("default")))
#else
#define OSTREL_API extern "C"
#endif

/// Opens the audio device (OpenAL's default output) and returns it; returns the
/// same device while it exists. Null when OpenAL cannot be opened; a later call
/// tries again. Call from the thread that will also terminate.
OSTREL_API ostrel::AudioDevice* InitAudioDevice() noexcept;

/// Destroys the device and everything it handed out (ending every playback and
/// finishing every recording), then releases the library's run-time state.
/// Does nothing when there is no device. Call from the thread that initialised.
OSTREL_API void TerminateAudioDevice() noexcept;
