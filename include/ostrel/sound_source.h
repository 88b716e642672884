#pragma once

#include <string>

#include <ostrel/effect_environment.h>
#include <ostrel/effect_index.h>
#include <ostrel/effect_parameter.h>
#include <ostrel/filter_kind.h>
#include <ostrel/reverb_preset.h>
#include <ostrel/spatial_object.h>

namespace ostrel {

/// One OpenAL source that streams one sound file at a time from disk.
///
/// Created by AudioDevice::CreateSource() and owned by the device. Play(),
/// Stop() and PlayWithRange() of one source come from one host thread at a
/// time; the other operations may be called from any thread. Values are
/// passed to OpenAL unchanged; OpenAL drops values it does not accept, and
/// the setters report nothing.
class SoundSource : public SpatialObject {
protected:
    ~SoundSource() override = default;

public:
    /// Sets the distance range (the larger value becomes the maximum
    /// distance, the smaller the reference distance), makes the position
    /// world-relative with a roll-off of 1.0, then plays as Play() does.
    /// Returns Play()'s result; the range stays set when the play fails.
    /// Thread safety: one host thread at a time, as Play().
    virtual bool PlayWithRange(const std::string& path, bool loop, float distanceA,
                               float distanceB) noexcept = 0;
    /// Stops what is playing, opens `path` with the decoder its extension
    /// selects and starts streaming it from the beginning on a worker thread.
    /// Returns false when no decoder accepts the file (missing, unreadable,
    /// damaged, or of a kind the library cannot read); the source is then
    /// idle. Returns after the first blocks are decoded and queued. A block
    /// OpenAL refuses (a sample format this driver lacks) ends the file there
    /// rather than replay what the buffer held before; a file that yields no
    /// sound at all ends its playback at once, even when looping. Thread
    /// safety: one host thread at a time, not together with Stop().
    virtual bool Play(const std::string& path, bool loop) noexcept = 0;
    /// Ends the playback, waiting for its worker. Returns false when nothing
    /// was playing. Thread safety: one host thread at a time, not together
    /// with Play().
    virtual bool Stop() noexcept = 0;
    /// Pauses the OpenAL source; the playback stays alive until Stop() or a
    /// new Play() (which starts from the beginning). There is no resume. Once
    /// the whole of a file that does not loop is queued (its last blocks, or
    /// an effect's tail, still sounding), a pause ends the playback instead:
    /// the source is then stopped, not paused. Always returns true. Thread
    /// safety: any thread.
    virtual bool Pause() noexcept = 0;
    /// OpenAL reports the source playing; false when it answers nothing.
    /// Thread safety: any thread.
    virtual bool IsPlaying() noexcept = 0;
    /// OpenAL reports the source paused; false when it answers nothing.
    /// Thread safety: any thread.
    virtual bool IsPaused() noexcept = 0;
    /// OpenAL reports the source stopped (false for a source never played,
    /// and when OpenAL answers nothing). Thread safety: any thread.
    virtual bool IsStopped() noexcept = 0;
    /// Sets the source gain (1.0 unchanged, 0.5 is -6 dB). Thread safety:
    /// any thread.
    virtual void SetGain(float gain) noexcept = 0;
    /// The gain OpenAL holds; 0.0 when it answers nothing. Thread safety:
    /// any thread.
    virtual float GetGain() noexcept = 0;
    /// Sets the upper clamp of the effective gain. Thread safety: any thread.
    virtual void SetMaxGain(float gain) noexcept = 0;
    /// The lower gain clamp OpenAL holds; 0.0 when it answers nothing.
    /// Thread safety: any thread.
    virtual float GetMinGain() noexcept = 0;
    /// Sets the lower clamp of the effective gain. Thread safety: any thread.
    virtual void SetMinGain(float gain) noexcept = 0;
    /// The upper gain clamp OpenAL holds; 0.0 when it answers nothing.
    /// Thread safety: any thread.
    virtual float GetMaxGain() noexcept = 0;
    /// Sets the distance beyond which attenuation stops (clamped models).
    /// Thread safety: any thread.
    virtual void SetMaxDistance(float distance) noexcept = 0;
    /// Reports the maximum distance; 0.0 when OpenAL answers nothing.
    /// Thread safety: any thread.
    virtual void GetMaxDistance(float& distance) noexcept = 0;
    /// Sets the distance at which the source is heard at its own gain.
    /// Thread safety: any thread.
    virtual void SetReferenceDistance(float distance) noexcept = 0;
    /// Reports the reference distance; 0.0 when OpenAL answers nothing.
    /// Thread safety: any thread.
    virtual void GetReferenceDistance(float& distance) noexcept = 0;
    /// Sets the sound cone: inner and outer angle in degrees, gain outside.
    /// Thread safety: any thread.
    virtual void SetCone(float innerAngle, float outerAngle, float outerGain) noexcept = 0;
    /// Reports the sound cone; leaves the references as they were when
    /// OpenAL answers nothing. Thread safety: any thread.
    virtual void GetCone(float& innerAngle, float& outerAngle, float& outerGain) noexcept = 0;
    /// Length of the playing file in seconds; 0.0 when nothing is playing
    /// (or the decoder cannot tell). Thread safety: any thread.
    virtual float GetDuration() noexcept = 0;
    /// How far the decoder has got into the file, in seconds (what has been
    /// queued, slightly ahead of what is heard); 0.0 when nothing is playing.
    /// Thread safety: any thread.
    virtual float GetElapsed() noexcept = 0;
    /// Routes the source through a new effect of the given kind (see
    /// EffectIndex; IsAttachableEffect() tells the kinds that can be attached:
    /// 0 reverb, 1 EAX reverb, 2 chorus, 3 distortion, 4 echo, 8 pitch shifter),
    /// replacing any attached effect. The source takes an auxiliary effect
    /// slot of OpenAL's the first time it attaches an effect and gives it
    /// back at DetachEffect(). Returns false without EFX, for a kind the
    /// driver does not support or when OpenAL has no effect slot left
    /// (nothing changes then), and when the
    /// effect cannot be made or has no parameters to set (any effect attached
    /// before has then been removed). The effect stays through later Play()
    /// calls. Thread safety: any thread.
    virtual bool AttachEffect(int effectIndex) noexcept = 0;
    /// Removes the attached effect, if any. Cannot fail; does nothing without
    /// EFX. Thread safety: any thread.
    virtual void DetachEffect() noexcept = 0;
    /// An effect is attached; false without EFX. Thread safety: any thread.
    virtual bool HasEffect() noexcept = 0;
    /// Puts a filter on the direct path (see FilterKind: 0 low-pass,
    /// 1 high-pass, 2 band-pass). The first filter applied stays for the life
    /// of the source; later calls return true and change nothing. A number
    /// that is no kind is not refused: it applies a filter that passes
    /// everything, which then stays as the source's filter. Returns false
    /// without EFX, when the driver lacks the filter kind or OpenAL refuses
    /// the filter. Thread safety: any thread.
    virtual bool SetDirectFilter(int filterKind) noexcept = 0;
    /// Sets one parameter of the attached effect (see the parameter enums of
    /// effect_parameter.h for its kind; integer parameters take a whole
    /// number), heard at once. The value lasts through later Play() calls,
    /// until the next AttachEffect() or DetachEffect(). False, changing
    /// nothing, when no effect is attached, the number is no single-valued
    /// parameter of its kind or the value is outside EFX's range for it.
    /// Thread safety: any thread.
    virtual bool SetEffectParameter(int parameter, float value) noexcept = 0;
    /// Sets a vector parameter (the EAX reverb's pans) of the attached
    /// effect, as SetEffectParameter() does. False, changing nothing, when no
    /// effect is attached, the number is no vector parameter of its kind or
    /// the vector is longer than 1. Thread safety: any thread.
    virtual bool SetEffectParameterVector(int parameter, float x, float y, float z) noexcept = 0;
    /// Loads a reverb preset (see ReverbPresetNames) into the attached
    /// reverb or EAX reverb, as SetEffectParameter() sets one value. False,
    /// changing nothing, for an unknown name, without an effect, or when the
    /// effect is no reverb. Thread safety: any thread.
    virtual bool LoadEffectPreset(const std::string& name) noexcept = 0;
    /// Sets the gains of the filter SetDirectFilter() applied, heard at once:
    /// for a low-pass filter the gain and the high-frequency gain, for a
    /// high-pass one the gain and the low-frequency gain, for a band-pass one
    /// the gain, the low- and the high-frequency gain (`third` is ignored by
    /// the first two). False, changing nothing, when no filter was applied or
    /// a value is outside 0 to 1. Thread safety: any thread.
    virtual bool SetDirectFilterGains(float gain, float second, float third) noexcept = 0;
    /// Routes the source's sound to a shared environment as well, through an
    /// auxiliary send of its own (the attached effect keeps its send), or,
    /// given null, takes it out of the environment it was in. Lasts through
    /// later Play() calls. False, changing nothing, without EFX or when the
    /// driver gives sources a single auxiliary send. Thread safety: any
    /// thread.
    virtual bool SetEnvironment(EffectEnvironment* environment) noexcept = 0;
};

}  // namespace ostrel
