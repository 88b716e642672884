#include "record/capture_device.h"

#include <AL/al.h>
#include <AL/alext.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/thread.h"

namespace ostrel {

namespace {

enum class Call { Start, Stop, Query, Take, Close };

std::size_t BytesPerFrame(ALCenum format) {
    switch (format) {
    case AL_FORMAT_MONO8: return 1;
    case AL_FORMAT_MONO16:
    case AL_FORMAT_STEREO8: return 2;
    default: return 4;  // AL_FORMAT_STEREO16, the largest of the four
    }
}

// How often a caller waiting for the device's thread asks whether the
// device is still there. A call normally answers in microseconds; one that
// the dead server holds is given up this long after OpenAL noticed.
constexpr auto DisconnectPoll = std::chrono::milliseconds(1);

}  // namespace

// What passes between the device's callers and its thread. Shared by both:
// a call left behind keeps it alive for as long as it takes, for ever if
// need be.
struct CaptureDevice::Calls {
    ALCdevice* device = nullptr;
    std::mutex mutex;
    std::condition_variable posted;
    std::condition_variable answered;
    // The call in hand: posted by a caller, run by the thread (or by the
    // caller itself when there is no thread), answered.
    Call call = Call::Query;
    bool pending = false;
    ALCsizei frames = 0;
    ALCint available = 0;
    bool taken = false;
    // Take fills this, not the caller's buffer: a take left behind may still
    // write once the caller has gone.
    std::vector<unsigned char> samples;
    std::size_t bytesPerFrame = 2;
    bool quit = false;
    std::shared_ptr<platform::Thread> thread;

    // Runs the call in hand; without the lock, since it may block.
    void Perform() {
        switch (call) {
        case Call::Start: alcCaptureStart(device); break;
        case Call::Stop: alcCaptureStop(device); break;
        case Call::Query: alcGetIntegerv(device, ALC_CAPTURE_SAMPLES, 1, &available); break;
        case Call::Take:
            alcGetError(device);
            alcCaptureSamples(device, samples.data(), frames);
            taken = alcGetError(device) == ALC_NO_ERROR;
            break;
        case Call::Close: alcCaptureCloseDevice(device); break;
        }
    }
};

void CaptureDevice::Serve(void* argument) {
    std::shared_ptr<Calls> calls;
    {
        std::unique_ptr<std::shared_ptr<Calls>> handOver(
            static_cast<std::shared_ptr<Calls>*>(argument));
        calls = std::move(*handOver);
    }
    std::unique_lock<std::mutex> lock(calls->mutex);
    for (;;) {
        calls->posted.wait(lock, [&] { return calls->pending || calls->quit; });
        if (calls->quit) break;
        lock.unlock();
        calls->Perform();
        lock.lock();
        calls->pending = false;
        calls->answered.notify_all();
    }
    lock.unlock();
    // Dropping the last reference here (a call was left behind and came
    // back) ends this thread's handle from the thread itself, which detaches
    // it.
}

CaptureDevice::CaptureDevice() = default;

CaptureDevice::~CaptureDevice() { Close(); }

bool CaptureDevice::OpenDefault(ALCuint frequency, ALCenum format, ALCsizei bufferFrames) {
    Close();
    lost_ = false;
    // Null when no backend can capture; OpenAL then picks its own default,
    // which fails the same way.
    const ALCchar* name = alcGetString(nullptr, ALC_CAPTURE_DEFAULT_DEVICE_SPECIFIER);
    device_ = alcCaptureOpenDevice(name, frequency, format, bufferFrames);
    if (device_ == nullptr) return false;
    canTellDisconnect_ = alcIsExtensionPresent(device_, "ALC_EXT_disconnect") == ALC_TRUE;

    std::shared_ptr<Calls> calls;
    std::unique_ptr<std::shared_ptr<Calls>> handOver;
    try {
        calls = std::make_shared<Calls>();
        calls->bytesPerFrame = BytesPerFrame(format);
        calls->samples.resize(static_cast<std::size_t>(bufferFrames) * calls->bytesPerFrame);
        handOver = std::make_unique<std::shared_ptr<Calls>>(calls);
    } catch (...) {
        // Out of memory: the device is closed again rather than used
        // without the safeguard.
        alcCaptureCloseDevice(device_);
        device_ = nullptr;
        return false;
    }
    calls->device = device_;
    // Without a thread (the system refused one) the calls run on the
    // caller's thread, as a plain device's would.
    calls->thread = platform::Thread::Start(&CaptureDevice::Serve, handOver.get());
    if (calls->thread) static_cast<void>(handOver.release());  // the thread owns it now
    calls_ = std::move(calls);
    return true;
}

bool CaptureDevice::IsConnected() {
    if (device_ == nullptr || lost_) return false;
    if (!canTellDisconnect_) return true;
    // A query OpenAL refuses leaves the value as it is: still connected.
    // This one never waits for the backend, also while a call is stuck in it.
    ALCint connected = ALC_TRUE;
    alcGetIntegerv(device_, ALC_CONNECTED, 1, &connected);
    if (connected == ALC_FALSE) lost_ = true;
    return !lost_;
}

bool CaptureDevice::Run() {
    if (!calls_->thread) {
        calls_->Perform();
        return true;
    }
    std::unique_lock<std::mutex> lock(calls_->mutex);
    calls_->pending = true;
    calls_->posted.notify_one();
    while (!calls_->answered.wait_for(lock, DisconnectPoll, [&] { return !calls_->pending; })) {
        lock.unlock();
        const bool gone = !IsConnected();
        lock.lock();
        if (gone && calls_->pending) {
            // The call may never come back: it stays with the thread, which
            // ends once it does.
            calls_->quit = true;
            lock.unlock();
            Forget();
            return false;
        }
    }
    return true;
}

void CaptureDevice::Start() {
    if (!IsConnected()) return;
    calls_->call = Call::Start;
    Run();
}

void CaptureDevice::Stop() {
    if (!IsConnected()) return;
    calls_->call = Call::Stop;
    Run();
}

void CaptureDevice::QueryAvailable(ALCint& frames) {
    if (device_ == nullptr) return;
    // A device that is gone goes on reporting what it held before; none of
    // it can be taken.
    if (!IsConnected()) {
        frames = 0;
        return;
    }
    calls_->call = Call::Query;
    calls_->available = frames;
    frames = Run() ? calls_->available : 0;
}

bool CaptureDevice::Take(void* buffer, ALCsizei frames) {
    if (frames <= 0 || !IsConnected()) return false;
    const std::size_t bytes = static_cast<std::size_t>(frames) * calls_->bytesPerFrame;
    if (bytes > calls_->samples.size()) return false;
    calls_->call = Call::Take;
    calls_->frames = frames;
    calls_->taken = false;
    if (!Run() || !calls_->taken) return false;
    std::memcpy(buffer, calls_->samples.data(), bytes);
    return true;
}

void CaptureDevice::Forget() {
    // A call left behind still holds `calls_`: it is the thread's to end.
    // Otherwise the thread waits idle and ends when told.
    if (calls_ && calls_->thread) {
        std::unique_lock<std::mutex> lock(calls_->mutex);
        const bool idle = !calls_->pending;
        calls_->quit = true;
        calls_->posted.notify_one();
        lock.unlock();
        if (idle) calls_->thread->Wait(-1);
    }
    calls_.reset();
    device_ = nullptr;
    canTellDisconnect_ = false;
}

void CaptureDevice::Close() {
    if (device_ == nullptr) return;
    // A device that is gone is forgotten, not closed: see the class comment.
    if (IsConnected()) {
        calls_->call = Call::Close;
        Run();
    }
    Forget();
}

}  // namespace ostrel
