#pragma once

#include <AL/alc.h>

namespace ostrel::platform {

/// The output device name the library asks OpenAL for.
inline constexpr const char* PreferredOutputDevice = "DirectSound3D";

/// Opens the preferred output device and, when this OpenAL does not know
/// that name (OpenAL Soft on Linux refuses it on every backend), the system's
/// default output device instead, as the Windows router would. Null when
/// both fail.
ALCdevice* OpenOutputDevice();

}  // namespace ostrel::platform
