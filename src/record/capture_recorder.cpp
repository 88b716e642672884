#include "record/capture_recorder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/file_length.h"
#include "platform/sleep.h"
#include "runtime/worker_threads.h"

namespace ostrel {

CaptureRecorder::CaptureRecorder(const std::string& baseName)
    : CaptureRecorder(baseName, MaxRecordingBytes) {}

CaptureRecorder::CaptureRecorder(const std::string& baseName, std::uint32_t dataLimit)
    : fileName_(baseName + ".wav"),
      dataLimit_(std::min(dataLimit, MaxRecordingBytes) / RecordingHeader::BlockAlign *
                 RecordingHeader::BlockAlign),
      captureBlock_(BlockBytes) {
    // Without a block nothing could ever be moved; the file is still made.
    if (captureBlock_) {
        // A capture call that the device refuses leaves the block as it was;
        // it then holds silence rather than heap garbage.
        std::memset(captureBlock_.Data(), 0, captureBlock_.Size());
        captureDevice_.OpenDefault(CaptureRate, CaptureFormat, CaptureBufferFrames);
    }

    outputFile_ = platform::FileHandle::Open(fileName_.c_str(), "wb");
    if (outputFile_) {
        // Unbuffered, so that what fwrite reports is what reached the file:
        // the header must count the data that is really there, also when the
        // disk fills up.
        std::setvbuf(outputFile_.Get(), nullptr, _IONBF, 0);
        if (std::fwrite(waveHeader_.Bytes(), 1, RecordingHeader::Size, outputFile_.Get()) ==
            RecordingHeader::Size) {
            writable_ = captureBlock_ && captureDevice_.IsOpen();
        } else {
            // Not even the header fits: a file this short is no WAVE file,
            // so none is left behind.
            outputFile_.Reset();
            std::remove(fileName_.c_str());
        }
    }
    // With nowhere to put it, nothing is captured at all.
    if (!outputFile_) captureDevice_.Close();

    captureDevice_.Start();
}

CaptureRecorder::~CaptureRecorder() {
    // The worker uses every member below; it must be gone before they are.
    LockGuard guard(lock_);
    if (!stopped_) Finish();
}

void CaptureRecorder::StartRecording() noexcept {
    LockGuard guard(lock_);
    // The worker id stays non-zero once a start was tried, and a stopped
    // recorder has no file or device left to move data between.
    if (workerId_ != 0 || stopped_) return;
    recording_.store(true, std::memory_order_release);
    workerId_ = CreateWorkerThread(&CaptureLoop, this);
}

void CaptureRecorder::StopRecording() noexcept {
    LockGuard guard(lock_);
    if (!stopped_) Finish();
}

void CaptureRecorder::CaptureLoop(void* argument) {
    auto& self = *static_cast<CaptureRecorder*>(argument);
    while (self.recording_.load(std::memory_order_acquire) && self.writable_) {
        platform::SleepMilliseconds(1);
        // A device that is gone never delivers again, and calling into it
        // may never return (see CaptureDevice): the worker's part ends here.
        if (!self.captureDevice_.IsConnected()) break;
        self.captureDevice_.QueryAvailable(self.availableFrames_);
        // Strictly more than a block: a device holding exactly one block may
        // still be writing its last frame.
        if (self.availableFrames_ > BlockFrames &&
            self.captureDevice_.Take(self.captureBlock_.Data(), BlockFrames)) {
            self.WriteBlock(BlockBytes);
        }
    }
    // Whatever ended the loop, the file is made whole now: a host that never
    // gets to StopRecording still leaves a complete recording.
    self.CompleteFile();
}

void CaptureRecorder::WriteBlock(std::uint32_t bytes) {
    if (!writable_) return;
    const std::uint32_t room = dataLimit_ - dataBytes_;
    const std::uint32_t wanted = std::min(bytes, room);
    const std::size_t written =
        wanted == 0 ? 0 : std::fwrite(captureBlock_.Data(), 1, wanted, outputFile_.Get());
    bytesInFile_ += written;
    // Only whole frames count; a short write ends all writing, so a stray
    // half frame can only be the file's last byte.
    dataBytes_ += static_cast<std::uint32_t>(written / RecordingHeader::BlockAlign *
                                             RecordingHeader::BlockAlign);
    if (written < bytes || dataBytes_ >= dataLimit_) writable_ = false;
    if (dataBytes_ - headerDataBytes_ >= HeaderUpdateBytes) WriteSizes();
}

void CaptureRecorder::WriteSizes() {
    if (!outputFile_ || headerDataBytes_ == dataBytes_) return;
    std::FILE* file = outputFile_.Get();
    waveHeader_.SetDataBytes(dataBytes_);
    // The data went first, so the header never counts bytes the file lacks.
    // The stream is unbuffered: each field is in the system's hands (and
    // survives the process) as soon as fwrite returns.
    bool written = true;
    for (const long field : {RecordingHeader::DataSizeOffset, RecordingHeader::RiffSizeOffset}) {
        written = std::fseek(file, field, SEEK_SET) == 0 &&
                  std::fwrite(waveHeader_.At(field), 1, 4, file) == 4 && written;
    }
    // More data follows at the end, where the last write left off.
    std::fseek(file, 0, SEEK_END);
    if (written) headerDataBytes_ = dataBytes_;
}

void CaptureRecorder::CompleteFile() {
    if (!outputFile_) return;
    WriteSizes();
    // Cut the half frame of a short write, so that the file's length matches
    // its header again. Through the stream, not the name: a relative name
    // may mean another file once the host has changed its directory. The
    // stream is unbuffered, so nothing is pending.
    if (bytesInFile_ != dataBytes_ &&
        platform::SetFileLength(outputFile_.Get(),
                                RecordingHeader::Size + std::uint64_t{dataBytes_})) {
        bytesInFile_ = dataBytes_;
    }
}

void CaptureRecorder::Finish() {
    recording_.store(false, std::memory_order_release);
    // Returns at once for an id of 0 or -1. The worker takes no lock, so
    // waiting while holding ours cannot deadlock.
    WaitWorkerThread(workerId_, WAIT_FOREVER);

    // Stop and the drain do nothing on a device that is gone: what it held
    // is lost with its server.
    captureDevice_.Stop();
    if (writable_) {
        captureDevice_.QueryAvailable(availableFrames_);
        // `> 0`, not `!= 0`: a negative answer must not become a huge take.
        while (availableFrames_ > 0 && writable_) {
            const ALCint frames = std::min(availableFrames_, BlockFrames);
            if (!captureDevice_.Take(captureBlock_.Data(), frames)) break;
            WriteBlock(static_cast<std::uint32_t>(frames) * RecordingHeader::BlockAlign);
            availableFrames_ -= frames;
        }
    }

    CompleteFile();
    outputFile_.Reset();
    captureDevice_.Close();
    writable_ = false;
    stopped_ = true;
}

}  // namespace ostrel
