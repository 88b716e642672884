#pragma once

namespace ostrel {

/// Records the default capture device into a 16-bit mono 22050 Hz WAVE file.
///
/// Created by AudioDevice::CreateRecorder() and owned by the device. Capture
/// starts when the recorder is created; the file is always left a valid WAVE
/// file, also when the device is terminated without StopRecording().
/// Both operations may be called from any thread; they are serialised.
/// Neither reports failure: without a capture device the file gets no sound,
/// and a file that could not be created is never written.
class Recorder {
protected:
    virtual ~Recorder() = default;

public:
    /// Starts moving captured sound into the file, on a worker thread. Only
    /// the first call after creation starts anything; a call after
    /// StopRecording() does nothing. Thread safety: any thread.
    virtual void StartRecording() noexcept = 0;
    /// Ends the recording: drains the capture device, completes the header,
    /// closes the file and the capture device; returns once the file is
    /// complete. A second call does nothing. Thread safety: any thread.
    virtual void StopRecording() noexcept = 0;
};

}  // namespace ostrel
