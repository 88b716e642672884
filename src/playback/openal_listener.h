#pragma once

#include <array>

#include <ostrel/audio_listener.h>

#include "runtime/critical_lock.h"

namespace ostrel {

/// The context's one OpenAL listener. Keeps its own copy of every value, so
/// the getters make no OpenAL call and report what was last asked for.
class OpenAlListener final : public AudioListener {
public:
    OpenAlListener() = default;
    ~OpenAlListener() override = default;

    void SetPosition(float x, float y, float z) noexcept override;
    void GetPosition(float& x, float& y, float& z) noexcept override;
    void SetDirection(float x, float y, float z) noexcept override;
    void GetDirection(float& x, float& y, float& z) noexcept override;
    void SetVelocity(float x, float y, float z) noexcept override;
    void GetVelocity(float& x, float& y, float& z) noexcept override;
    void MoveTo(float x, float y, float z) noexcept override;
    void SetGain(float gain) noexcept override;
    float GetGain() noexcept override;

private:
    using Vector = std::array<float, 3>;
    void Read(const Vector& from, float& x, float& y, float& z);

    // OpenAL's own values for a new context's listener.
    Vector position_{0.0f, 0.0f, 0.0f};
    Vector direction_{0.0f, 0.0f, -1.0f};
    Vector velocity_{0.0f, 0.0f, 0.0f};
    float gain_ = 1.0f;
    CriticalLock lock_;
};

}  // namespace ostrel
