#pragma once

#include <string>

#include <ostrel/recorder.h>

namespace ostrel {

/// Records the default capture device into `baseName` + ".wav".
class CaptureRecorder final : public Recorder {
public:
    explicit CaptureRecorder(const std::string& baseName);
    ~CaptureRecorder() override;
    CaptureRecorder(const CaptureRecorder&) = delete;
    CaptureRecorder& operator=(const CaptureRecorder&) = delete;

    void StartRecording() noexcept override;
    void StopRecording() noexcept override;
};

}  // namespace ostrel
