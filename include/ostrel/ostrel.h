#pragma once

/// @file
/// Ostrel: 3D positioned sound, streamed from disk, with EFX effects and
/// recording, over OpenAL.
///
/// A host calls InitAudioDevice() once, asks the device for sources, the
/// listener and recorders, and ends with TerminateAudioDevice(), which
/// destroys all of them. No operation throws, logs or shows anything:
/// failures come back as results (null, false, 0.0).

#include <ostrel/audio_device.h>
#include <ostrel/audio_listener.h>
#include <ostrel/distance_model.h>
#include <ostrel/effect_environment.h>
#include <ostrel/effect_index.h>
#include <ostrel/effect_parameter.h>
#include <ostrel/filter_kind.h>
#include <ostrel/recorder.h>
#include <ostrel/reverb_preset.h>
#include <ostrel/sound_format_kind.h>
#include <ostrel/sound_source.h>
#include <ostrel/spatial_object.h>

/// @namespace ostrel
/// Everything the library declares apart from its two exported functions:
/// the interfaces the device hands out and the numbers their operations take.

/// @def OSTREL_API
/// How the two exported functions are declared: C linkage, so that a host
/// finds them by their plain names, and default visibility while the library
/// itself is built (everything else in it stays hidden).
#if defined(OSTREL_BUILDING_LIBRARY)
#define OSTREL_API extern "C" __attribute__((visibility("default")))
#else
#define OSTREL_API extern "C"
#endif

/// Opens the audio device (OpenAL's default output) and returns it; returns the
/// same device while it exists. Null when OpenAL cannot be opened (no output
/// device, no context); a later call tries again. Thread safety: call from
/// the thread that will also terminate, never together with any other
/// operation of the library.
OSTREL_API ostrel::AudioDevice* InitAudioDevice() noexcept;

/// Destroys the device and everything it handed out (ending every playback and
/// finishing every recording), then releases the library's run-time state.
/// Does nothing when there is no device; cannot fail. Every pointer the
/// device handed out is invalid afterwards. Thread safety: call from the
/// thread that initialised, when no other thread uses the library.
OSTREL_API void TerminateAudioDevice() noexcept;
