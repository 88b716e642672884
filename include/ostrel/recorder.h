#pragma once

namespace ostrel {

/// Records the default capture device into a 16-bit mono 22050 Hz WAVE file.
///
/// Created by AudioDevice::CreateRecorder() and owned by the device. Capture
/// starts when the recorder is created; the file is always left a valid WAVE
/// file, also when the device is terminated without StopRecording().
/// Both operations may be called from any thread; they are serialised.
class Recorder {
protected:
    virtual ~Recorder() = default;

public:
    /// Starts moving captured sound into the file. Only the first call after
    /// creation starts anything; a call after StopRecording() does nothing.
    virtual void StartRecording() noexcept = 0;
    /// Ends the recording: drains the capture device, completes the header,
    /// closes the file and the capture device. A second call does nothing.
    virtual void StopRecording() noexcept = 0;
};

}  // namespace ostrel
