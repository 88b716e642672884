#pragma once

namespace ostrel {

/// Anything with a place in the 3D scene: the listener and every sound source.
///
/// Coordinates are OpenAL's: right-handed, x right, y up, and with the default
/// orientation the listener looks along -z. Units of length are the host's
/// (see AudioDevice::SetMetersPerUnit).
///
/// The host never deletes a spatial object; the device that handed it out
/// owns it and destroys it in TerminateAudioDevice().
///
/// Setters pass their values to OpenAL, which drops values it refuses (not
/// a number, for instance) without a report; getters then report what
/// OpenAL holds (for the listener, what was last asked for).
class SpatialObject {
protected:
    virtual ~SpatialObject() = default;

public:
    /// Replaces the position. Thread safety: any thread.
    virtual void SetPosition(float x, float y, float z) noexcept = 0;
    /// Reports the current position; (0, 0, 0) when OpenAL answers nothing.
    /// Thread safety: any thread.
    virtual void GetPosition(float& x, float& y, float& z) noexcept = 0;
    /// Replaces the direction (for the listener: the forward vector, with up
    /// fixed at (0, 1, 0)). Thread safety: any thread.
    virtual void SetDirection(float x, float y, float z) noexcept = 0;
    /// Reports the current direction; (0, 0, 0) when OpenAL answers nothing.
    /// Thread safety: any thread.
    virtual void GetDirection(float& x, float& y, float& z) noexcept = 0;
    /// Replaces the velocity, in units per second (used for Doppler).
    /// Thread safety: any thread.
    virtual void SetVelocity(float x, float y, float z) noexcept = 0;
    /// Reports the current velocity; (0, 0, 0) when OpenAL answers nothing.
    /// Thread safety: any thread.
    virtual void GetVelocity(float& x, float& y, float& z) noexcept = 0;
    /// Moves to (x, y, z) and sets the velocity to the displacement from the
    /// previous position (not divided by any time: a host that moves an
    /// object N times a second scales the Doppler factor by N to hear units
    /// per second). Thread safety: any thread.
    virtual void MoveTo(float x, float y, float z) noexcept = 0;
};

}  // namespace ostrel
