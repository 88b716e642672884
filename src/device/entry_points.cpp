// The library's only exported functions. Everything else reaches the host
// through the AudioDevice they hand out.

#include <ostrel/ostrel.h>

#include <new>

#include "decoders/sndfile/sndfile_library.h"
#include "device/openal_device.h"
#include "runtime/staging_buffer.h"
#include "runtime/worker_threads.h"

namespace {

// The process's one device; set before OpenAL is opened, cleared only by
// TerminateAudioDevice. Host calls come from one thread, so no lock.
ostrel::OpenAlDevice* currentDevice = nullptr;

}  // namespace

OSTREL_API ostrel::AudioDevice* InitAudioDevice() noexcept {
    if (currentDevice != nullptr) {
        if (currentDevice->IsOpen()) return currentDevice;
        // An earlier open failed (no output device, say): try again rather
        // than hand out a device that cannot play.
        if (!currentDevice->Open()) return nullptr;
        return currentDevice;
    }

    ostrel::PrepareSmallObjectAllocator();
    ostrel::StartThreadRuntime();
    ostrel::LoadSndFileLibrary();

    currentDevice = new (std::nothrow) ostrel::OpenAlDevice();
    if (currentDevice == nullptr) return nullptr;
    if (!currentDevice->Open()) return nullptr;
    return currentDevice;
}

OSTREL_API void TerminateAudioDevice() noexcept {
    if (currentDevice == nullptr) return;
    currentDevice->Close();
    delete currentDevice;
    currentDevice = nullptr;
    ostrel::StopThreadRuntime();
    ostrel::UnloadSndFileLibrary();
}
