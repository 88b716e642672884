#pragma once

#include <AL/alc.h>

#include <memory>
#include <string>
#include <vector>

#include <ostrel/audio_device.h>

#include "playback/openal_environment.h"
#include "playback/openal_listener.h"
#include "playback/streaming_source.h"
#include "record/capture_recorder.h"
#include "runtime/critical_lock.h"

namespace ostrel {

inline constexpr const char* LibraryVersion = "1.6.0(enterprise edition)";
inline constexpr const char* LibraryVendor = "Ostrel,Lisbon,Portugal(https://ostrel.org)";

/// The process's audio device: the OpenAL output device, its one context
/// (current from Open to Close), and every object handed to the host.
class OpenAlDevice final : public AudioDevice {
public:
    OpenAlDevice();
    ~OpenAlDevice();
    OpenAlDevice(const OpenAlDevice&) = delete;
    OpenAlDevice& operator=(const OpenAlDevice&) = delete;

    std::string GetVersion() noexcept override;
    std::string GetVendor() noexcept override;
    bool IsFormatSupported(const int& kind) noexcept override;
    SoundSource* CreateSource() noexcept override;
    AudioListener* GetListener(float x, float y, float z) noexcept override;
    Recorder* CreateRecorder(const std::string& baseName) noexcept override;
    void SetMetersPerUnit(float metersPerUnit) noexcept override;
    float GetMetersPerUnit() noexcept override;
    bool IsAuxSendCountKnown() noexcept override;
    void SetDoppler(float factor, float velocity) noexcept override;
    void SetDistanceModel(const int& model) noexcept override;
    bool IsEffectSupported(unsigned effectIndex) noexcept override;
    EffectEnvironment* CreateEnvironment(unsigned effectIndex) noexcept override;

    /// Opens OpenAL and makes the context current; false when that fails or
    /// the device is already open.
    bool Open();
    /// Releases OpenAL, then destroys sources, recorders and the listener.
    void Close();
    bool IsOpen() const { return open_; }

    ALCdevice* AlcDevice() const { return device_; }
    ALCcontext* AlcContext() const { return context_; }

private:
    void ReleaseOpenAl();

    ALCdevice* device_ = nullptr;
    ALCcontext* context_ = nullptr;
    bool open_ = false;
    std::unique_ptr<CriticalLock> lock_;
    std::vector<std::unique_ptr<CaptureRecorder>> recorders_;
    std::unique_ptr<OpenAlListener> listener_;
    std::vector<std::unique_ptr<StreamingSource>> sources_;
    std::vector<std::unique_ptr<OpenAlEnvironment>> environments_;
};

/// The OpenAL distance model for the library's model number (see DistanceModel).
int DistanceModelFor(int model);

}  // namespace ostrel
