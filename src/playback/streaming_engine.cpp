#include "playback/streaming_engine.h"

#include <AL/alc.h>
#include <AL/alext.h>

#include "openal/al_error.h"
#include "openal/thread_context.h"
#include "platform/sleep.h"
#include "runtime/worker_threads.h"

namespace ostrel {

namespace {
constexpr int RefillThreshold = StreamingEngine::BuffersPerSet;
constexpr unsigned WorkerPassMs = 1;
constexpr unsigned TailPollMs = 2;
}  // namespace

bool StreamingEngine::DeviceConnected() {
    ALCdevice* device = alcGetContextsDevice(alcGetCurrentContext());
    ALCint connected = ALC_TRUE;
    if (device != nullptr) alcGetIntegerv(device, ALC_CONNECTED, 1, &connected);
    return connected != ALC_FALSE;
}

StreamingEngine::StreamingEngine() {
    alGenBuffers(BuffersPerSet, buffers_.data());
    alGenBuffers(BuffersPerSet, buffers_.data() + BuffersPerSet);
    alGenSources(1, &source_);
}

StreamingEngine::~StreamingEngine() { Stop(); }

void StreamingEngine::Start(std::unique_ptr<StreamDecoder> decoder, bool loop) {
    looping_ = loop;
    {
        std::lock_guard<std::mutex> guard(decoderMutex_);
        decoder_ = std::move(decoder);
        fillSet_ = 0;
        // Once the data has ended (a refused block included) nothing after it
        // is read: the second set is filled only when the first was.
        dataEnded_ = FillBufferSet() != 0 || FillBufferSet() != 0;
    }
    // The source plays before the worker starts: a worker that found it
    // still stopped from an earlier playback would take that for a run-dry
    // queue.
    unheardQueued_ = 0;
    alSourcePlay(source_);
    // Everything the worker reads is in place before it starts; the thread
    // start publishes it.
    playing_.store(true, std::memory_order_release);
    workerId_ = CreateWorkerThread(&StreamingEngine::StreamWorker, this);
}

bool StreamingEngine::Stop() {
    if (!playing_.load(std::memory_order_acquire)) {
        // A playback that ended by itself can leave its worker on its way out,
        // giving back its context; waiting for it here means no worker
        // outlives a Stop, so none holds the context the device then destroys.
        WaitWorkerThread(workerId_, WAIT_FOREVER);
        return false;
    }
    playing_.store(false, std::memory_order_release);
    WaitWorkerThread(workerId_, WAIT_FOREVER);
    ReleasePlayback();
    return true;
}

float StreamingEngine::Duration() {
    std::lock_guard<std::mutex> guard(decoderMutex_);
    return decoder_ ? decoder_->GetDuration() : 0.0f;
}

float StreamingEngine::Elapsed() {
    std::lock_guard<std::mutex> guard(decoderMutex_);
    return decoder_ ? decoder_->GetElapsed() : 0.0f;
}

ALint StreamingEngine::SourceState() {
    ALint state = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    DrainAlErrors();
    return state;
}

bool StreamingEngine::Upload(int index, ALenum format, const PcmBlock& block, ALsizei frequency) {
    const ALuint buffer = buffers_[static_cast<std::size_t>(index)];
    const auto bytes = static_cast<ALsizei>(block.size());
    BufferContents& held = held_[static_cast<std::size_t>(index)];
    // OpenAL took these very values into this buffer before, and a buffer
    // whose size stays keeps its storage: no allocation can fail and no value
    // can be refused, so the upload goes through unchecked. This is the
    // steady state of a stream, every full block after the first ten.
    if (format != 0 && held.format == format && held.frequency == frequency &&
        held.bytes == bytes) {
        alBufferData(buffer, format, block.data(), bytes, frequency);
        return true;
    }
    held = {};
    // A refused block (a format OpenAL does not have, a size that is no
    // whole number of frames, memory) leaves the buffer with what an earlier
    // playback put there; queueing it would play that again. OpenAL's error
    // state is shared by every thread of the context, so the buffer itself
    // tells: a one-byte upload in a format every OpenAL has goes first, and a
    // refused upload leaves that byte. The sentinel's rate is fixed too: the
    // block's own could be one OpenAL refuses, which would keep the old
    // contents instead. The two uploads reallocate the storage, which is why
    // only a block unlike the buffer's last one takes this way.
    const ALubyte sentinel = 0x80;
    alBufferData(buffer, AL_FORMAT_MONO8, &sentinel, 1, 8000);
    alBufferData(buffer, format, block.data(), bytes, frequency);
    ALint stored = 0;
    alGetBufferi(buffer, AL_SIZE, &stored);
    if (stored != bytes) return false;
    held = {format, frequency, bytes};
    return true;
}

int StreamingEngine::FillBufferSet() {
    if (!decoder_) return -1;
    const int fillSet = fillSet_;
    const ALuint* set = buffers_.data() + BuffersPerSet * fillSet;
    // The next fill takes the other set, also when this one is left short.
    fillSet_ = static_cast<std::uint8_t>(fillSet_ ^ 1u);
    for (int i = 0; i < BuffersPerSet; ++i) {
        PcmBlock block = decoder_->Read();
        if (block.empty() && looping_) {
            decoder_->Rewind();
            block = decoder_->Read();
        }
        if (block.empty()) return -1;
        const ALsizei frequency = decoder_->GetFrequency();
        const ALenum format = decoder_->GetFormat();
        if (!Upload(BuffersPerSet * fillSet + i, format, block, frequency)) return -1;
        // A source that has run dry never plays what is queued after the
        // stop; the count tells a restart which queued buffers are unheard.
        if (SourceState() == AL_STOPPED) ++unheardQueued_;
        alSourceQueueBuffers(source_, 1, &set[i]);
        DrainAlErrors();
    }
    return 0;
}

int StreamingEngine::RefillOldestSet() {
    // The oldest five buffers of the queue are always those of `fillSet_`.
    alSourceUnqueueBuffers(source_, BuffersPerSet, buffers_.data() + BuffersPerSet * fillSet_);
    DrainAlErrors();
    std::lock_guard<std::mutex> guard(decoderMutex_);
    return FillBufferSet();
}

void StreamingEngine::StreamWorker(void* self) { static_cast<StreamingEngine*>(self)->RunWorker(); }

void StreamingEngine::RunWorker() {
    // The worker's calls find the context without the process-wide lock.
    const ThreadContext context;
    // Play wrote dataEnded_ before it started this thread.
    bool ended = dataEnded_;
    while (!ended && playing_.load(std::memory_order_acquire)) {
        ended = !StreamPass();
        if (!ended) platform::SleepMilliseconds(WorkerPassMs);
    }
    if (ended) RunTail();
}

bool StreamingEngine::StreamPass() {
    // One question while nothing is due: how many buffers have played. A
    // source that ran dry counts every queued buffer as played, and so does
    // one whose device is gone, which OpenAL stops; until a whole set has
    // played there is neither a set to refill nor a stopped source to look
    // at. The read raises no error on the source the engine owns, so none
    // is read away.
    ALint processed = 0;
    alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
    if (processed < RefillThreshold) return true;
    if (SourceState() == AL_STOPPED) {
        // A device that is gone has stopped every source and plays none
        // again: the playback is over, not behind.
        if (!DeviceConnected()) return false;
        // The queue ran dry: the worker fell behind. Data is left, so the
        // playback goes on.
        return RecoverFromUnderrun();
    }
    // Counted once per pass: should the source run dry meanwhile, OpenAL
    // counts every queued buffer as processed, also the ones just queued, and
    // a fresh count would send the whole file through unheard.
    for (ALint sets = processed / RefillThreshold; sets > 0; --sets) {
        if (!playing_.load(std::memory_order_acquire)) return true;
        // A device lost since the state was read counts every buffer as
        // played; refilling them would only run the file on unheard.
        if (!DeviceConnected()) return false;
        if (RefillOldestSet() == -1) return false;
    }
    return true;
}

ALint StreamingEngine::HeardBuffers() {
    ALint queued = 0;
    alGetSourcei(source_, AL_BUFFERS_QUEUED, &queued);
    DrainAlErrors();
    return queued > unheardQueued_ ? queued - unheardQueued_ : 0;
}

void StreamingEngine::RestartDrySource() {
    unheardQueued_ = 0;
    alSourcePlay(source_);
    DrainAlErrors();
}

bool StreamingEngine::RecoverFromUnderrun() {
    // The whole sets among the heard buffers make room for new data. Heard
    // buffers of a set that also holds unheard ones stay and are heard again:
    // the set is the unit of the queue.
    bool more = true;
    for (ALint sets = HeardBuffers() / BuffersPerSet; sets > 0 && more; --sets) {
        more = RefillOldestSet() == 0;
    }
    RestartDrySource();
    return more;
}

void StreamingEngine::RunTail() {
    if (SourceState() == AL_STOPPED && unheardQueued_ > 0) {
        // The source ran dry just before the last blocks were queued: what
        // precedes them has been heard, so it leaves before the restart.
        std::array<ALuint, BuffersPerSet * BufferSets> played{};
        const ALint heard = HeardBuffers();
        if (heard > 0 && heard <= static_cast<ALint>(played.size())) {
            alSourceUnqueueBuffers(source_, heard, played.data());
            DrainAlErrors();
        }
        RestartDrySource();
    }
    while (playing_.load(std::memory_order_acquire) && SourceState() == AL_PLAYING) {
        platform::SleepMilliseconds(TailPollMs);
    }
    // A host Stop that cleared the flag finishes the playback itself.
    if (!playing_.load(std::memory_order_acquire)) return;
    EndPlayback();
}

void StreamingEngine::ReleasePlayback() {
    {
        std::lock_guard<std::mutex> guard(decoderMutex_);
        decoder_.reset();
    }
    alSourceStop(source_);
    alSourcei(source_, AL_BUFFER, 0);
}

void StreamingEngine::EndPlayback() {
    ReleasePlayback();
    DrainAlErrors();
    // Last: a host thread that sees the flag down knows the worker is done
    // with the source.
    playing_.store(false, std::memory_order_release);
}

}  // namespace ostrel
