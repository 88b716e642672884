/*
 * Opens the preferred output device, or OpenAL's default when that fails.
 */
#include "platform/output_device.h"

namespace ostrel::platform {

ALCdevice* OpenOutputDevice() {
    if (ALCdevice* device = alcOpenDevice(PreferredOutputDevice)) return device;
    return alcOpenDevice(nullptr);
}

}  // namespace ostrel::platform
