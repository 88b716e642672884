/*
 * Picks where the mix goes and writes the context attributes that go with it. UseLoopbackOutput
 * leaves its choice in two file-wide values that OpenChosenOutput reads when called, so a choice
 * made after the device is open changes nothing for it.
 */
#include "device/output_choice.h"

#include <AL/alext.h>

#include "platform/output_device.h"

namespace ostrel {

namespace {

ALCint loopbackFrequency = 0;
ALCint loopbackHrtf = ALC_DONT_CARE_SOFT;

}  // namespace

void UseLoopbackOutput(ALCint frequency, ALCint hrtf) {
    // Zero stands for the system's output, so a frequency of 0 or below undoes an earlier loopback
    // choice.
    loopbackFrequency = frequency > 0 ? frequency : 0;
    loopbackHrtf = hrtf;
}

ALCdevice* OpenChosenOutput(const ALCint* base, ALCint* attributes, int capacity) {
    int used = 0;
    // Keeps a slot for the terminator: a capacity of 16 takes seven pairs at most, and further
    // ones are dropped.
    for (; base[used] != 0 && used + 2 < capacity; used += 2) {
        attributes[used] = base[used];
        attributes[used + 1] = base[used + 1];
    }
    attributes[used] = 0;
    if (loopbackFrequency == 0) return platform::OpenOutputDevice();

    // Reached by name: the extension's functions are not in every OpenAL's
    // import library.
    const auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    const auto supported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
        alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
    // Four more pairs and the closing zero take nine slots; after one base pair that makes 2 + 9 =
    // 11.
    if (open == nullptr || supported == nullptr || used + 9 > capacity) return nullptr;
    ALCdevice* device = open(nullptr);
    if (device == nullptr) return nullptr;
    if (supported(device, loopbackFrequency, ALC_STEREO_SOFT, ALC_SHORT_SOFT) != ALC_TRUE) {
        alcCloseDevice(device);
        return nullptr;
    }
    const ALCint format[] = {ALC_FORMAT_CHANNELS_SOFT,
                             ALC_STEREO_SOFT,
                             ALC_FORMAT_TYPE_SOFT,
                             ALC_SHORT_SOFT,
                             ALC_FREQUENCY,
                             loopbackFrequency,
                             ALC_HRTF_SOFT,
                             loopbackHrtf};
    for (const ALCint value : format) attributes[used++] = value;
    attributes[used] = 0;
    return device;
}

}  // namespace ostrel
