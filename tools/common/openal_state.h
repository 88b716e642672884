#pragma once

#include <string>
#include <vector>

namespace ostrel::tools {

// What the tools ask OpenAL itself. The library's interface reports neither
// the OpenAL implementation, nor the device it opened, nor a way to pause
// mixing; a host may ask OpenAL for these on the context the library made
// current, and this file is the only place in the tools that does.

/// One sample format OpenAL may accept, by its enum name.
struct SampleFormat {
    std::string name;       ///< "AL_FORMAT_STEREO16"
    std::string extension;  ///< the extension that brings it; empty for core formats
    bool supported = false;
};

/// The answers of the open device and its current context.
struct OpenAlReport {
    bool haveContext = false;
    std::string deviceName;  ///< the device the library opened
    std::string vendor, version, renderer;
    int alcMajor = 0, alcMinor = 0;
    int frequency = 0;
    int monoSources = 0, stereoSources = 0;
    bool hrtfKnown = false;  ///< the driver has ALC_SOFT_HRTF
    bool hrtfEnabled = false;
    std::string hrtfStatus;  ///< "disabled", "enabled", "denied", ... (ALC_HRTF_STATUS_SOFT)
    std::string hrtfName;    ///< the HRTF in use, when enabled
    bool efx = false;
    int efxMajor = 0, efxMinor = 0;
    int sendsPerSource = 0;
    std::vector<SampleFormat> formats;
    std::vector<std::string> extensions;  ///< AL_EXTENSIONS, one a string
};

/// Reads the report of the current context; haveContext false when there
/// is none (the library opened no device).
OpenAlReport ReadOpenAlReport();

/// The output and capture devices OpenAL can list (with ALC_ENUMERATE_ALL_EXT,
/// every output of every backend), and its default of each. Needs no open
/// device.
struct DeviceList {
    std::vector<std::string> outputs;
    std::vector<std::string> captures;
    std::string defaultOutput;
    std::string defaultCapture;
};
DeviceList ListDevices();

/// Whether the system's default capture device opens for 16-bit mono at
/// `rate` frames a second with a buffer of `bufferFrames`; it is closed again
/// at once. Needs no open output device. A system with no microphone (or a
/// backend that cannot capture) answers false.
bool CaptureDeviceOpens(int rate, int bufferFrames);

/// The device of the current context is still connected (ALC_EXT_disconnect);
/// true when the driver cannot tell. The wave backend disconnects when it
/// cannot write its file any more.
bool DeviceConnected();

/// Pauses and resumes the mixing of the whole device (ALC_SOFT_pause_device):
/// the library's own Pause() has no resume. Not available on OpenAL Soft's
/// wave backend: resuming restarts its writer at the start of the file,
/// over the header already written.
class DevicePause {
public:
    DevicePause();
    bool Available() const { return pause_ != nullptr; }
    bool Pause();
    bool Resume();

private:
    // Stored untyped to keep OpenAL's types out of this header; void (*)()
    // is the type any function pointer may be cast to and back.
    void* device_ = nullptr;
    void (*pause_)() = nullptr;
    void (*resume_)() = nullptr;
};

}  // namespace ostrel::tools
