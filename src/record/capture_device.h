#pragma once

#include <AL/alc.h>

#include <memory>

namespace ostrel {

/// Owns an OpenAL capture device; closes it when it goes.
///
/// A device that OpenAL reports disconnected (ALC_EXT_disconnect: its sound
/// server went away, say) is never called into again: every call below then
/// does nothing but answer, and Close forgets the device without closing it.
/// OpenAL Soft's PulseAudio backend deadlocks its own main loop when the
/// server dies while it holds captured data it has not handed out, and from
/// then on capturing, stopping, closing and even counting the samples wait
/// for that loop for ever. A call that was already on its way in when the
/// server died is caught the same way: every call that can block runs on
/// the device's own thread, and the caller waits for it only while OpenAL
/// still reports the device connected (a query that never blocks). A call
/// given up on is left behind on that thread, which is nobody's worker and
/// holds only what it owns, so nothing waits for it, not even the end of
/// the process. The forgotten device stays on OpenAL's device list; OpenAL
/// does not close leftovers at exit.
///
/// OpenAL errors of start and stop are not read: a device that refuses
/// them simply delivers nothing. Every call on a device that is not open
/// does nothing. One thread at a time may use the object.
class CaptureDevice {
public:
    CaptureDevice();
    ~CaptureDevice();
    CaptureDevice(const CaptureDevice&) = delete;
    CaptureDevice& operator=(const CaptureDevice&) = delete;

    /// Opens the system's default capture device (closing any device held
    /// before); false when there is none or it refuses the parameters.
    bool OpenDefault(ALCuint frequency, ALCenum format, ALCsizei bufferFrames);
    bool IsOpen() const { return device_ != nullptr; }
    /// Whether the open device is still there. Asks OpenAL every time until
    /// the answer is no, then stays false; a device whose OpenAL cannot tell
    /// (no ALC_EXT_disconnect) counts as connected while it is open.
    bool IsConnected();
    /// The device was found disconnected since it was opened (also after
    /// Close, until the next open).
    bool WasLost() const { return lost_; }

    void Start();
    void Stop();
    /// Stores how many frames the device holds in `frames`; 0 for a device
    /// that is gone; leaves it as it was when the device gives no answer.
    void QueryAvailable(ALCint& frames);
    /// Takes `frames` frames into `buffer`, which must have room for them
    /// (at most the buffer size given to OpenDefault). False when nothing
    /// was taken (no device, a device that is gone, or one that refused the
    /// call): `buffer` then holds nothing new.
    bool Take(void* buffer, ALCsizei frames);
    /// Closes a connected device; forgets one that is gone (see above).
    void Close();

private:
    struct Calls;
    /// The device thread's loop: runs each call posted in `Calls`.
    static void Serve(void* argument);

    /// Runs the call waiting in `calls_` (on the device's thread when there
    /// is one) and waits for it; false when the device went away before the
    /// call came back, which leaves the call behind and the device lost.
    bool Run();
    void Forget();

    ALCdevice* device_ = nullptr;
    bool canTellDisconnect_ = false;
    bool lost_ = false;
    std::shared_ptr<Calls> calls_;
};

}  // namespace ostrel
