#pragma once

#include <string>

#include <ostrel/audio_listener.h>
#include <ostrel/distance_model.h>
#include <ostrel/effect_environment.h>
#include <ostrel/effect_index.h>
#include <ostrel/recorder.h>
#include <ostrel/sound_format_kind.h>
#include <ostrel/sound_source.h>

namespace ostrel {

/// The one audio device of the process, returned by InitAudioDevice().
///
/// It owns every source, recorder and the listener it hands out; none of them
/// and not the device itself may be deleted by the host: TerminateAudioDevice()
/// destroys them all. Thread safety: call the device's operations from one
/// thread at a time, never while TerminateAudioDevice() runs.
class AudioDevice {
protected:
    ~AudioDevice() = default;

public:
    /// The library version, "1.6.0(enterprise edition)". Cannot fail; the same
    /// text whether or not the device is open. Thread safety: the device's thread.
    virtual std::string GetVersion() noexcept = 0;
    /// The library's maker: name, city, country and web address. Cannot fail.
    /// Thread safety: the device's thread.
    virtual std::string GetVendor() noexcept = 0;
    /// Whether files of the given kind (see SoundFormatKind) can be played:
    /// true for the built-in kinds, for KindSndFile only while libsndfile is
    /// loaded; false for numbers it does not know. Thread safety: the
    /// device's thread.
    virtual bool IsFormatSupported(const int& kind) noexcept = 0;
    /// A new sound source, owned by the device; null only when memory runs
    /// out. A source made on a device that did not open exists all the same
    /// but plays nothing. Thread safety: the device's thread.
    virtual SoundSource* CreateSource() noexcept = 0;
    /// The one listener, moved to (x, y, z). Every call returns the same
    /// object; null only when memory runs out. Thread safety: the device's
    /// thread.
    virtual AudioListener* GetListener(float x, float y, float z) noexcept = 0;
    /// A new recorder writing to `baseName` + ".wav" (opened as given, so a
    /// relative name is relative to the current directory); capture starts
    /// at once. Null only when memory runs out: a missing capture device or
    /// an unwritable file is not reported (the recorder then records
    /// nothing). Thread safety: the device's thread.
    virtual Recorder* CreateRecorder(const std::string& baseName) noexcept = 0;
    /// Tells OpenAL's effects how many meters one unit of length is. A value
    /// OpenAL refuses is dropped without a report. Thread safety: the
    /// device's thread.
    virtual void SetMetersPerUnit(float metersPerUnit) noexcept = 0;
    /// The meters per unit OpenAL holds; 1.0 when it does not know the
    /// property (no EFX). Thread safety: the device's thread.
    virtual float GetMetersPerUnit() noexcept = 0;
    /// True once any device of the process has opened an OpenAL context, and
    /// from then on, even after TerminateAudioDevice(); false before. Thread
    /// safety: the device's thread.
    virtual bool IsAuxSendCountKnown() noexcept = 0;
    /// Sets OpenAL's Doppler factor and speed of sound (units per second).
    /// Values OpenAL refuses are dropped without a report. Thread safety:
    /// the device's thread.
    virtual void SetDoppler(float factor, float velocity) noexcept = 0;
    /// Selects the distance model (see DistanceModel; other values, negative
    /// ones included, select none). Thread safety: the device's thread.
    virtual void SetDistanceModel(const int& model) noexcept = 0;
    /// Whether the OpenAL driver accepts the effect kind (see EffectIndex: 0 reverb, 1 EAX
    /// reverb, 2 chorus, 3 distortion, 4 echo, 5 flanger, 6 frequency shifter,
    /// 7 vocal morpher, 8 pitch shifter, 9 ring modulator, 10 auto-wah,
    /// 11 compressor, 12 equalizer). False above 12 and without EFX. The
    /// answer was taken when the device opened. Thread safety: the device's
    /// thread.
    virtual bool IsEffectSupported(unsigned effectIndex) noexcept = 0;
    /// A new shared environment: one effect of the given kind (see
    /// EffectIndex; any kind the driver supports) in an auxiliary effect slot
    /// of its own, owned by the device until TerminateAudioDevice(). The
    /// effect starts with the library's settings for the kinds a source can
    /// attach and with EFX's own defaults for the others. Null without EFX,
    /// for a kind the driver lacks, when OpenAL has no effect slot left, or
    /// when memory runs out. Thread safety: the device's thread.
    virtual EffectEnvironment* CreateEnvironment(unsigned effectIndex) noexcept = 0;
};

}  // namespace ostrel
