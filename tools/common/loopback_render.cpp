#include "common/loopback_render.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "common/wave_file.h"
#include "common/write_all.h"
#include "device/output_choice.h"
#include "playback/streaming_engine.h"
#include "playback/streaming_source.h"

namespace ostrel::tools {
namespace {

constexpr int Channels = 2;
constexpr int BytesPerFrame = Channels * 2;
// A pull is small beside any block a decoder queues (an MPEG frame, 576
// samples at its lowest rates, is the shortest), even played at twice its
// speed, so a queue with a whole buffer unplayed always covers it.
constexpr int PullFrames = 256;
constexpr ALint MinUnplayed = 2;
// A queue that has not grown for this long while short of sound is the
// tail of its file: nothing more is coming, and it plays out.
constexpr auto TailWait = std::chrono::milliseconds(250);

// How many of the source's queued buffers are still to play, and how many
// are queued in all (which grows only when the streaming worker queues
// more). A source that is not playing bounds nothing.
struct QueueState {
    bool playing = false;
    ALint unplayed = 0;
    ALint queued = 0;
};

QueueState ReadQueue(const StreamingSource& source) {
    QueueState queue;
    const ALuint name = source.OpenAlSource();
    if (name == 0) return queue;
    ALint state = AL_STOPPED;
    ALint processed = 0;
    alGetSourcei(name, AL_SOURCE_STATE, &state);
    alGetSourcei(name, AL_BUFFERS_QUEUED, &queue.queued);
    alGetSourcei(name, AL_BUFFERS_PROCESSED, &processed);
    queue.playing = state == AL_PLAYING;
    queue.unplayed = queue.queued - processed;
    return queue;
}

}  // namespace

LoopbackRender::~LoopbackRender() { Close(); }

void LoopbackRender::Choose(bool hrtf) {
    UseLoopbackOutput(Frequency, hrtf ? ALC_TRUE : ALC_FALSE);
}

bool LoopbackRender::Open(const std::string& path, std::string& error) {
    ALCcontext* context = alcGetCurrentContext();
    ALCdevice* device = context == nullptr ? nullptr : alcGetContextsDevice(context);
    const auto render =
        reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(device, "alcRenderSamplesSOFT"));
    if (device == nullptr || render == nullptr) {
        error = "OpenAL has no loopback device to render with (ALC_SOFT_loopback)";
        return false;
    }
    // As the wave backend makes its file: the umask decides.
    fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // Sizes stay 0 until the file is committed: they are set from its length.
    unsigned char header[PcmWaveHeaderBytes];
    FillPcmWaveHeader(header, Channels, Frequency);
    if (!WriteAll(fd_, header, sizeof header)) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    device_ = device;
    render_ = reinterpret_cast<void (*)()>(render);
    return true;
}

bool LoopbackRender::Pull(int frames) {
    unsigned char block[PullFrames * BytesPerFrame];
    const auto size = static_cast<std::size_t>(frames) * BytesPerFrame;
    const auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(render_);
    render(static_cast<ALCdevice*>(device_), block, frames);
    if (!WriteAll(fd_, block, size)) return false;
    frames_ += static_cast<std::uint64_t>(frames);
    return true;
}

bool LoopbackRender::Advance(double seconds, SoundSource* source) {
    if (fd_ < 0 || render_ == nullptr) return false;
    const auto* streaming = dynamic_cast<const StreamingSource*>(source);
    owed_ += seconds * Frequency;
    while (owed_ >= 1.0) {
        const QueueState queue = streaming != nullptr ? ReadQueue(*streaming) : QueueState{};
        // The buffer playing may be nearly done, but the one after it is
        // whole: a pull is safe while two are unplayed.
        bool mix = !queue.playing || queue.unplayed >= MinUnplayed;
        if (!mix) {
            // Short of sound: the worker is refilling, or the decoder has
            // ended and what is queued is the tail. Only the wait tells
            // them apart: a refill adds to the queue within a few passes of
            // the worker, a tail never does.
            const auto now = std::chrono::steady_clock::now();
            if (!waiting_ || queue.queued != shortQueued_) {
                waiting_ = true;
                shortSince_ = now;
                shortQueued_ = queue.queued;
            }
            mix = now - shortSince_ >= TailWait;
        } else {
            waiting_ = false;
        }
        if (!mix) {
            // The worker polls every millisecond.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        const int frames = static_cast<int>(std::min(owed_, static_cast<double>(PullFrames)));
        if (!Pull(frames)) return false;
        owed_ -= frames;
    }
    return true;
}

void LoopbackRender::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

}  // namespace ostrel::tools
