#pragma once

#include <AL/al.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include <ostrel/sound_source.h>

#include "decoders/stream_decoder.h"
#include "openal/effect_object.h"
#include "openal/effect_slot.h"
#include "openal/filter_object.h"
#include "runtime/critical_lock.h"

namespace ostrel {

/// A SoundSource over one OpenAL source, streaming its file through ten
/// buffers in two sets of five, kept fed by a worker thread per playback.
///
/// Hand-over between the host and the worker: Play prepares everything
/// before it starts the worker; afterwards only the worker fills, unqueues
/// and flips the set, until `playing_` goes false. `decoderMutex_` serialises
/// every decoder call with the host's duration and position queries and with
/// the decoder's destruction.
class StreamingSource final : public SoundSource {
public:
    static constexpr int BuffersPerSet = 5;
    static constexpr int BufferSets = 2;

    StreamingSource();
    ~StreamingSource() override;
    StreamingSource(const StreamingSource&) = delete;
    StreamingSource& operator=(const StreamingSource&) = delete;

    void SetPosition(float x, float y, float z) noexcept override;
    void GetPosition(float& x, float& y, float& z) noexcept override;
    void SetDirection(float x, float y, float z) noexcept override;
    void GetDirection(float& x, float& y, float& z) noexcept override;
    void SetVelocity(float x, float y, float z) noexcept override;
    void GetVelocity(float& x, float& y, float& z) noexcept override;
    void MoveTo(float x, float y, float z) noexcept override;
    bool PlayWithRange(const std::string& path, bool loop, float distanceA,
                       float distanceB) noexcept override;
    bool Play(const std::string& path, bool loop) noexcept override;
    bool Stop() noexcept override;
    bool Pause() noexcept override;
    bool IsPlaying() noexcept override;
    bool IsPaused() noexcept override;
    bool IsStopped() noexcept override;
    void SetGain(float gain) noexcept override;
    float GetGain() noexcept override;
    void SetMaxGain(float gain) noexcept override;
    float GetMinGain() noexcept override;
    void SetMinGain(float gain) noexcept override;
    float GetMaxGain() noexcept override;
    void SetMaxDistance(float distance) noexcept override;
    void GetMaxDistance(float& distance) noexcept override;
    void SetReferenceDistance(float distance) noexcept override;
    void GetReferenceDistance(float& distance) noexcept override;
    void SetCone(float innerAngle, float outerAngle, float outerGain) noexcept override;
    void GetCone(float& innerAngle, float& outerAngle, float& outerGain) noexcept override;
    float GetDuration() noexcept override;
    float GetElapsed() noexcept override;
    bool AttachEffect(int effectIndex) noexcept override;
    void DetachEffect() noexcept override;
    bool HasEffect() noexcept override;
    bool SetDirectFilter(int filterKind) noexcept override;

    void SetRelative(bool relative);
    void SetRolloffFactor(float factor);

    /// The OpenAL names, for tests and tools that inspect what OpenAL holds.
    ALuint OpenAlSource() const { return source_; }
    ALuint OpenAlFilter() const { return filter_.Name(); }
    ALuint OpenAlEffect() const { return effect_.Name(); }
    ALuint OpenAlEffectSlot() const { return effectSlot_.Name(); }
    /// The worker of the current (or last) playback.
    int WorkerId() const { return workerId_; }

private:
    /// Decodes and queues the next set; 0 when all five were filled, -1 when
    /// the data ran out. Called with `decoderMutex_` held.
    int FillBufferSet();
    /// Takes the set OpenAL has played off the queue and refills it; the
    /// result of FillBufferSet.
    int RefillOldestSet();
    static void StreamWorker(void* self);
    void RunWorker();
    /// One poll of the queue: refills the sets OpenAL has played. False when
    /// the data ran out (the tail follows).
    bool StreamPass();
    /// Plays out what is queued after the last block, then ends the playback.
    void RunTail();
    /// Restarts a source that ran dry although data is left: the sets it has
    /// played are refilled first. False when the data ran out meanwhile.
    bool RecoverFromUnderrun();
    /// For a source that ran dry: the queued buffers it has played, which are
    /// all but those queued after it stopped.
    ALint HeardBuffers();
    /// Plays a source that ran dry again, from the oldest buffer it holds.
    void RestartDrySource();
    /// Destroys the decoder (under `decoderMutex_`), stops the source and
    /// empties its queue: the end of a playback, from either side.
    void ReleasePlayback();
    /// ReleasePlayback on the worker, then clears `playing_` last.
    void EndPlayback();
    ALint SourceState();
    void DetachEffectLocked();
    float QueryFloat(ALenum property);
    bool HasState(ALint wanted);
    void ReadVector(ALenum property, float& x, float& y, float& z);

    CriticalLock lock_;
    std::array<ALuint, BuffersPerSet * BufferSets> buffers_{};
    ALuint source_ = 0;
    std::atomic<bool> playing_{false};
    std::uint8_t fillSet_ = 0;
    bool looping_ = false;
    /// Play queued the whole file already; written before the worker starts.
    bool dataEnded_ = false;
    /// Buffers queued while the source stood stopped since it last started.
    ALint unheardQueued_ = 0;
    int workerId_ = 0;
    std::mutex decoderMutex_;
    std::unique_ptr<StreamDecoder> decoder_;
    EffectSlot effectSlot_;
    EffectObject effect_;
    bool effectAttached_ = false;
    FilterObject filter_;
    bool filterApplied_ = false;
};

}  // namespace ostrel
