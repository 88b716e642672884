#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include <atomic>
#include <cstdint>
#include <string>

#include <ostrel/recorder.h>

#include "platform/file_handle.h"
#include "record/capture_device.h"
#include "record/recording_header.h"
#include "runtime/critical_lock.h"
#include "runtime/staging_buffer.h"

namespace ostrel {

/// Records the default capture device into `baseName` + ".wav".
///
/// Capture starts at construction; StartRecording starts a worker that moves
/// 0.1-second blocks into the file; StopRecording (or destruction, whichever
/// comes first) drains the device, completes the header and closes file and
/// device. When the capture device or the file cannot be opened the recorder
/// still exists and records nothing; a file that was created is always left a
/// valid WAVE file whose header counts exactly the data that reached it.
///
/// While the worker runs, the header's sizes are brought up to date about
/// once a second, and again when the worker ends for any reason of its own
/// (the file refused data, the capture device went away): should the host
/// hang, crash or be killed later, the file still reads as a WAVE file of
/// what was captured, short of at most the last second. A capture device
/// that went away (its sound server died) ends the worker and is not called
/// into again, so StopRecording and destruction return at once.
class CaptureRecorder final : public Recorder {
public:
    static constexpr ALCuint CaptureRate = RecordingHeader::SampleRate;
    static constexpr ALCenum CaptureFormat = AL_FORMAT_MONO16;
    /// The device buffers 0.2 seconds; the worker moves half of that at once.
    static constexpr ALCsizei CaptureBufferFrames = 4410;
    static constexpr std::uint32_t BlockBytes = 4410;
    static constexpr ALCint BlockFrames = BlockBytes / RecordingHeader::BlockAlign;
    /// How much new data the worker writes before it brings the header up to
    /// date: one second. Each update is two 4-byte writes into a page the
    /// system already holds; the second bounds what a kill can leave
    /// uncounted.
    static constexpr std::uint32_t HeaderUpdateBytes = RecordingHeader::SampleRate *
                                                       RecordingHeader::BlockAlign;

    explicit CaptureRecorder(const std::string& baseName);
    /// As above, but the data stops growing at `dataLimit` bytes (rounded
    /// down to whole frames, at most MaxRecordingBytes), so that the size
    /// limit can be reached without writing gigabytes.
    CaptureRecorder(const std::string& baseName, std::uint32_t dataLimit);
    /// Finishes the recording as StopRecording does, if it was not stopped.
    ~CaptureRecorder() override;
    CaptureRecorder(const CaptureRecorder&) = delete;
    CaptureRecorder& operator=(const CaptureRecorder&) = delete;

    void StartRecording() noexcept override;
    void StopRecording() noexcept override;

    /// For tests, from the thread that calls Start and Stop: the worker's id
    /// (0 before any start, -1 when it could not be started), and whether
    /// capture device and file were opened and are still open.
    int WorkerId() const { return workerId_; }
    bool HasCaptureDevice() const { return captureDevice_.IsOpen(); }
    bool HasFile() const { return static_cast<bool>(outputFile_); }
    /// The capture device was found gone (disconnected) while recording.
    bool LostCaptureDevice() const { return captureDevice_.WasLost(); }

private:
    static void CaptureLoop(void* argument);
    /// Writes `bytes` of the capture block; clears `writable_` once nothing
    /// more may be written (a write failed or the size limit is reached).
    void WriteBlock(std::uint32_t bytes);
    /// Rewrites the header's two size fields in place to count `dataBytes_`.
    /// Needs no new disk space, so it works on a full disk too.
    void WriteSizes();
    /// WriteSizes, and cuts a short write's half frame: the file is then a
    /// complete recording of its data.
    void CompleteFile();
    void Finish();

    std::atomic<bool> recording_{false};
    std::string fileName_;
    platform::FileHandle outputFile_;
    RecordingHeader waveHeader_;
    std::uint32_t dataBytes_ = 0;
    // The data size the header in the file says.
    std::uint32_t headerDataBytes_ = 0;
    std::uint32_t dataLimit_;
    // Bytes after the header as the file really holds them: a short write
    // can leave half a frame that dataBytes_ does not count.
    std::uint64_t bytesInFile_ = 0;
    // Whether data may still go to the file. Written by the worker while it
    // runs, by the host's thread only before it starts or after it ended.
    bool writable_ = false;
    StagingBuffer captureBlock_;
    ALCint availableFrames_ = 0;
    CaptureDevice captureDevice_;
    CriticalLock lock_;
    int workerId_ = 0;
    bool stopped_ = false;
};

}  // namespace ostrel
