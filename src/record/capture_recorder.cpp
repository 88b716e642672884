#include "record/capture_recorder.h"

namespace ostrel {

// Capture is not wired up yet; the recorder exists so the device can own it.
CaptureRecorder::CaptureRecorder(const std::string&) {}
CaptureRecorder::~CaptureRecorder() = default;
void CaptureRecorder::StartRecording() noexcept {}
void CaptureRecorder::StopRecording() noexcept {}

}  // namespace ostrel
