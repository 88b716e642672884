/*
 * Asks OpenAL and ALC about the current context's device and about the devices they can list, and
 * can hold and restart a device's mixing. The report, the connection check and the pause object
 * find their device through the current context; without one they settle for an empty report,
 * "connected" and "not available". The device lists and the capture probe work on the null device
 * instead, so they need nothing open. Integer queries go through one helper that clears the ALC
 * error afterwards, which keeps a query the driver refuses from showing up in a later error check.
 */
#include "common/openal_state.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <sstream>

namespace ostrel::tools {
namespace {

// OpenAL Soft's name for its wave backend's one device.
constexpr const char* WaveWriterDevice = "Wave File Writer";

// Null when no context is current; callers treat that as having no device to ask.
ALCdevice* CurrentDevice() {
    ALCcontext* context = alcGetCurrentContext();
    return context == nullptr ? nullptr : alcGetContextsDevice(context);
}

// OpenAL answers a string query it cannot serve with null, which std::string must not be built
// from.
std::string Text(const char* text) { return text == nullptr ? std::string() : std::string(text); }

// The device's own name: OpenAL Soft answers ALC_DEVICE_SPECIFIER with
// "OpenAL Soft" for every device, and names it only in the full list.
std::string DeviceName(ALCdevice* device) {
    const bool all = alcIsExtensionPresent(device, "ALC_ENUMERATE_ALL_EXT") == ALC_TRUE;
    return Text(alcGetString(device, all ? ALC_ALL_DEVICES_SPECIFIER : ALC_DEVICE_SPECIFIER));
}

// ALC's lists: strings one after the other, ended by an empty one.
std::vector<std::string> SplitList(const ALCchar* list) {
    std::vector<std::string> names;
    if (list == nullptr) return names;
    // For "A\0BC\0\0" the pointer moves on by 2, then by 3, and lands on the closing '\0'. An
    // empty list starts on that '\0' and gives no names.
    while (*list != '\0') {
        names.emplace_back(list);
        list += names.back().size() + 1;
    }
    return names;
}

// A refused query leaves `value` untouched, so the answer is then 0. Reading the error drops it:
// Pause() and Resume() judge their own call by alcGetError() on the same device, and a leftover
// would look like their failure.
int Integer(ALCdevice* device, ALCenum property) {
    ALCint value = 0;
    alcGetIntegerv(device, property, 1, &value);
    alcGetError(device);
    return value;
}

// ALC_HRTF_DISABLED_SOFT is 0, so a status query that fails reads as "disabled" as well. A status
// this list lacks becomes "unknown".
const char* HrtfStatusName(int status) {
    switch (status) {
    case ALC_HRTF_DISABLED_SOFT: return "disabled";
    case ALC_HRTF_ENABLED_SOFT: return "enabled";
    case ALC_HRTF_DENIED_SOFT: return "denied by the configuration";
    case ALC_HRTF_REQUIRED_SOFT: return "required by the configuration";
    case ALC_HRTF_HEADPHONES_DETECTED_SOFT: return "enabled, headphones detected";
    case ALC_HRTF_UNSUPPORTED_FORMAT_SOFT: return "not possible with this output format";
    default: return "unknown";
    }
}

struct FormatRow {
    const char* name;
    const char* extension;
};

// The names are looked up as strings at run time, so each must be spelled exactly as the driver
// knows it, _EXT or _SOFT ending included. The report lists the formats in this order.
constexpr FormatRow Formats[] = {
    {"AL_FORMAT_MONO8", ""},
    {"AL_FORMAT_MONO16", ""},
    {"AL_FORMAT_STEREO8", ""},
    {"AL_FORMAT_STEREO16", ""},
    {"AL_FORMAT_MONO_FLOAT32", "AL_EXT_FLOAT32"},
    {"AL_FORMAT_STEREO_FLOAT32", "AL_EXT_FLOAT32"},
    {"AL_FORMAT_MONO_DOUBLE_EXT", "AL_EXT_DOUBLE"},
    {"AL_FORMAT_STEREO_DOUBLE_EXT", "AL_EXT_DOUBLE"},
    {"AL_FORMAT_MONO_MULAW", "AL_EXT_MULAW"},
    {"AL_FORMAT_STEREO_MULAW", "AL_EXT_MULAW"},
    {"AL_FORMAT_MONO_ALAW_EXT", "AL_EXT_ALAW"},
    {"AL_FORMAT_STEREO_ALAW_EXT", "AL_EXT_ALAW"},
    {"AL_FORMAT_MONO_IMA4", "AL_EXT_IMA4"},
    {"AL_FORMAT_STEREO_IMA4", "AL_EXT_IMA4"},
    {"AL_FORMAT_MONO_MSADPCM_SOFT", "AL_SOFT_MSADPCM"},
    {"AL_FORMAT_STEREO_MSADPCM_SOFT", "AL_SOFT_MSADPCM"},
    {"AL_FORMAT_QUAD16", "AL_EXT_MCFORMATS"},
    {"AL_FORMAT_51CHN16", "AL_EXT_MCFORMATS"},
    {"AL_FORMAT_61CHN16", "AL_EXT_MCFORMATS"},
    {"AL_FORMAT_71CHN16", "AL_EXT_MCFORMATS"},
    {"AL_FORMAT_QUAD32", "AL_EXT_MCFORMATS"},
    {"AL_FORMAT_51CHN32", "AL_EXT_MCFORMATS"},
    {"AL_FORMAT_61CHN32", "AL_EXT_MCFORMATS"},
    {"AL_FORMAT_71CHN32", "AL_EXT_MCFORMATS"},
    {"AL_FORMAT_BFORMAT2D_16", "AL_EXT_BFORMAT"},
    {"AL_FORMAT_BFORMAT3D_16", "AL_EXT_BFORMAT"},
    {"AL_FORMAT_BFORMAT2D_FLOAT32", "AL_EXT_BFORMAT"},
    {"AL_FORMAT_BFORMAT3D_FLOAT32", "AL_EXT_BFORMAT"},
};

}  // namespace

OpenAlReport ReadOpenAlReport() {
    OpenAlReport report;
    ALCdevice* device = CurrentDevice();
    if (device == nullptr) return report;
    report.haveContext = true;
    report.deviceName = DeviceName(device);
    report.vendor = Text(alGetString(AL_VENDOR));
    report.version = Text(alGetString(AL_VERSION));
    report.renderer = Text(alGetString(AL_RENDERER));
    report.alcMajor = Integer(device, ALC_MAJOR_VERSION);
    report.alcMinor = Integer(device, ALC_MINOR_VERSION);
    report.frequency = Integer(device, ALC_FREQUENCY);
    report.monoSources = Integer(device, ALC_MONO_SOURCES);
    report.stereoSources = Integer(device, ALC_STEREO_SOURCES);

    report.hrtfKnown = alcIsExtensionPresent(device, "ALC_SOFT_HRTF") == ALC_TRUE;
    // The HRTF properties belong to the extension; without it these fields keep their defaults,
    // and hrtfKnown tells "off" from "cannot say".
    if (report.hrtfKnown) {
        report.hrtfEnabled = Integer(device, ALC_HRTF_SOFT) != 0;
        report.hrtfStatus = HrtfStatusName(Integer(device, ALC_HRTF_STATUS_SOFT));
        if (report.hrtfEnabled)
            report.hrtfName = Text(alcGetString(device, ALC_HRTF_SPECIFIER_SOFT));
    }

    report.efx = alcIsExtensionPresent(device, "ALC_EXT_EFX") == ALC_TRUE;
    if (report.efx) {
        report.efxMajor = Integer(device, ALC_EFX_MAJOR_VERSION);
        report.efxMinor = Integer(device, ALC_EFX_MINOR_VERSION);
        report.sendsPerSource = Integer(device, ALC_MAX_AUXILIARY_SENDS);
    }

    for (const FormatRow& row : Formats) {
        // A format counts as supported only if its extension is present (core rows skip that test)
        // and its name has an enum value. Both 0 and -1 are taken as "no such name".
        const bool brought = row.extension[0] == '\0' ||
                             alIsExtensionPresent(row.extension) == AL_TRUE;
        const ALenum value = alGetEnumValue(row.name);
        report.formats.push_back({row.name, row.extension, brought && value != 0 && value != -1});
    }
    // AL_EXTENSIONS is one string with spaces between the names, which >> splits; a null answer
    // has become an empty string and adds nothing.
    std::istringstream extensions(Text(alGetString(AL_EXTENSIONS)));
    for (std::string name; extensions >> name;) report.extensions.push_back(name);
    // Looking up names the driver does not know may leave an AL error behind; it is cleared so
    // that whoever checks next is not misled.
    alGetError();
    return report;
}

DeviceList ListDevices() {
    DeviceList list;
    // A null device addresses ALC itself rather than an open device. The same test picks the
    // specifier for the list and for the default, so both use the same kind of name.
    const bool all = alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT") == ALC_TRUE;
    list.outputs =
        SplitList(alcGetString(nullptr, all ? ALC_ALL_DEVICES_SPECIFIER : ALC_DEVICE_SPECIFIER));
    list.defaultOutput = Text(alcGetString(nullptr, all ? ALC_DEFAULT_ALL_DEVICES_SPECIFIER
                                                        : ALC_DEFAULT_DEVICE_SPECIFIER));
    list.captures = SplitList(alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER));
    list.defaultCapture = Text(alcGetString(nullptr, ALC_CAPTURE_DEFAULT_DEVICE_SPECIFIER));
    alcGetError(nullptr);
    return list;
}

bool CaptureDeviceOpens(int rate, int bufferFrames) {
    // The default by name, as the library's recorder opens it.
    const ALCchar* name = alcGetString(nullptr, ALC_CAPTURE_DEFAULT_DEVICE_SPECIFIER);
    // The buffer is counted in sample frames, not bytes: 4410 frames at a rate of 44100 hold a
    // tenth of a second. A null name also asks for the default device.
    ALCdevice* capture = alcCaptureOpenDevice(name, static_cast<ALCuint>(rate), AL_FORMAT_MONO16,
                                              bufferFrames);
    if (capture == nullptr) return false;
    alcCaptureCloseDevice(capture);
    return true;
}

bool DeviceConnected() {
    ALCdevice* device = CurrentDevice();
    // Also true without a current context: only a device that has the extension and reports
    // ALC_CONNECTED as 0 counts as lost.
    if (device == nullptr || alcIsExtensionPresent(device, "ALC_EXT_disconnect") != ALC_TRUE)
        return true;
    return Integer(device, ALC_CONNECTED) != 0;
}

// Looks everything up once, so the context must be current by now, and the device must stay open
// for as long as the object is used. The three members are set together at the end or stay null
// together.
DevicePause::DevicePause() {
    ALCdevice* device = CurrentDevice();
    if (device == nullptr || alcIsExtensionPresent(device, "ALC_SOFT_pause_device") != ALC_TRUE)
        return;
    if (DeviceName(device) == WaveWriterDevice) return;
    auto pause =
        reinterpret_cast<LPALCDEVICEPAUSESOFT>(alcGetProcAddress(device, "alcDevicePauseSOFT"));
    auto resume =
        reinterpret_cast<LPALCDEVICERESUMESOFT>(alcGetProcAddress(device, "alcDeviceResumeSOFT"));
    // One function without the other is refused, so a device is not paused with no way to resume
    // it.
    if (pause == nullptr || resume == nullptr) return;
    device_ = device;
    pause_ = reinterpret_cast<void (*)()>(pause);
    resume_ = reinterpret_cast<void (*)()>(resume);
}

bool DevicePause::Pause() {
    if (pause_ == nullptr) return false;
    reinterpret_cast<LPALCDEVICEPAUSESOFT>(pause_)(static_cast<ALCdevice*>(device_));
    // The call itself returns nothing; the device's error state is the only sign of whether it
    // worked.
    return alcGetError(static_cast<ALCdevice*>(device_)) == ALC_NO_ERROR;
}

bool DevicePause::Resume() {
    if (resume_ == nullptr) return false;
    reinterpret_cast<LPALCDEVICERESUMESOFT>(resume_)(static_cast<ALCdevice*>(device_));
    return alcGetError(static_cast<ALCdevice*>(device_)) == ALC_NO_ERROR;
}

}  // namespace ostrel::tools
