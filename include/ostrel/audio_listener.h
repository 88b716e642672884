#pragma once

#include <ostrel/spatial_object.h>

namespace ostrel {

/// The one listener of the scene. Obtained from AudioDevice::GetListener();
/// owned by the device. Every operation is serialised by the listener's own
/// lock, so any thread may call it. The getters report what was last asked
/// for, even when OpenAL refused the value (a negative gain, for instance).
class AudioListener : public SpatialObject {
protected:
    ~AudioListener() override = default;

public:
    /// Sets the master gain of everything the listener hears (1.0 unchanged,
    /// 0.0 silence). A value OpenAL refuses leaves its gain as it was, without
    /// a report. Thread safety: any thread.
    virtual void SetGain(float gain) noexcept = 0;
    /// The gain last set, 1.0 initially. Cannot fail. Thread safety: any thread.
    virtual float GetGain() noexcept = 0;
};

}  // namespace ostrel
