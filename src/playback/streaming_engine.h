#pragma once

#include <AL/al.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "decoders/stream_decoder.h"

namespace ostrel {

/// Keeps one OpenAL source fed from a decoder: ten buffers used as two sets
/// of five, the first ten blocks queued by Start on the caller's thread, the
/// rest by a worker thread per playback that refills a set whenever OpenAL
/// has played five buffers, restarts a source whose queue ran dry, rewinds
/// a looping decoder and ends the playback when the data is out.
///
/// The engine generates the OpenAL source and its buffers and never deletes
/// them: they go with the context.
///
/// Threads: Start and Stop come from one host thread at a time and never
/// together. Duration and Elapsed may come from any thread: `decoderMutex_`
/// serialises them with the worker's decoder calls and with the decoder's
/// destruction. Hand-over: Start prepares everything before the worker
/// starts; afterwards only the worker fills, unqueues and flips the set,
/// until `playing_` goes false.
class StreamingEngine {
public:
    static constexpr int BuffersPerSet = 5;
    static constexpr int BufferSets = 2;

    /// Generates the ten buffers, then the source. A context must be
    /// current; without one the names stay 0 (see Source()).
    StreamingEngine();
    /// Ends any playback first (as Stop), so no worker outlives the engine.
    ~StreamingEngine();
    StreamingEngine(const StreamingEngine&) = delete;
    StreamingEngine& operator=(const StreamingEngine&) = delete;

    /// Whether the current context's device is still there
    /// (ALC_EXT_disconnect: a sound server that died takes it away); true
    /// when OpenAL cannot tell.
    static bool DeviceConnected();

    /// The OpenAL source; 0 when OpenAL had none left to give.
    ALuint Source() const { return source_; }

    /// Starts a playback of an opened decoder from its current position:
    /// queues up to ten blocks, plays the source and starts the worker. Any
    /// earlier playback must have been stopped. When the worker cannot be
    /// started the queued blocks play out and the playback stays active until
    /// Stop. A block OpenAL refuses ends the data there: queueing the buffer
    /// would replay what an earlier playback left in it.
    void Start(std::unique_ptr<StreamDecoder> decoder, bool loop);
    /// Ends the playback: clears `playing_`, waits for the worker, destroys
    /// the decoder, stops the source and empties its queue. False when no
    /// playback was active; a worker that ended its playback by itself is
    /// still waited for.
    bool Stop();

    /// A playback is active (its worker may still be running).
    bool IsActive() const { return playing_.load(std::memory_order_acquire); }
    /// The decoder's duration and position; 0.0 when there is no decoder.
    float Duration();
    float Elapsed();
    /// The worker of the current (or last) playback; -1 when it could not start.
    int WorkerId() const { return workerId_; }

private:
    /// Decodes and queues the next set; 0 when all five were filled, -1 when
    /// the data ran out. Called with `decoderMutex_` held.
    int FillBufferSet();
    /// Uploads a block into the buffer at `index` of `buffers_`; false when
    /// OpenAL refused it, which ends the data there.
    bool Upload(int index, ALenum format, const PcmBlock& block, ALsizei frequency);
    /// Takes the set OpenAL has played off the queue and refills it; the
    /// result of FillBufferSet.
    int RefillOldestSet();
    static void StreamWorker(void* self);
    void RunWorker();
    /// One poll of the queue: refills the sets OpenAL has played. False when
    /// the data ran out (the tail follows).
    bool StreamPass();
    /// Plays out what is queued after the last block, then ends the playback.
    /// A source paused during the tail is not playing any more, so the tail
    /// ends there too, and with it the playback.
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

    /// What an upload OpenAL took left in a buffer; all 0 when unknown (a
    /// new buffer, or one whose last upload was refused).
    struct BufferContents {
        ALenum format = 0;
        ALsizei frequency = 0;
        ALsizei bytes = 0;
    };

    std::array<ALuint, BuffersPerSet * BufferSets> buffers_{};
    /// Beside `buffers_`, written only by whoever fills (see the hand-over).
    std::array<BufferContents, BuffersPerSet * BufferSets> held_{};
    ALuint source_ = 0;
    std::atomic<bool> playing_{false};
    std::uint8_t fillSet_ = 0;
    bool looping_ = false;
    /// Start queued the whole file already; written before the worker starts.
    bool dataEnded_ = false;
    /// Buffers queued while the source stood stopped since it last started.
    ALint unheardQueued_ = 0;
    int workerId_ = 0;
    std::mutex decoderMutex_;
    std::unique_ptr<StreamDecoder> decoder_;
};

}  // namespace ostrel
