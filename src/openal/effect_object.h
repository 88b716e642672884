#pragma once

#include <AL/al.h>

namespace ostrel {

/// An OpenAL effect name, deleted with the object. Empty (name 0) when it
/// holds none. Move-only; never throws.
class EffectObject {
public:
    EffectObject() = default;
    ~EffectObject() { Reset(); }
    EffectObject(EffectObject&& other) noexcept : name_(other.Release()) {}
    EffectObject& operator=(EffectObject&& other) noexcept;
    EffectObject(const EffectObject&) = delete;
    EffectObject& operator=(const EffectObject&) = delete;

    /// A new effect of `type`. Empty, with nothing left behind in OpenAL, when
    /// EFX lacks the entry points or the driver refuses the type.
    static EffectObject Create(ALint type);

    ALuint Name() const { return name_; }
    explicit operator bool() const { return name_ != 0; }
    /// Deletes the effect now; the object is empty afterwards.
    void Reset();

private:
    explicit EffectObject(ALuint name) : name_(name) {}
    ALuint Release();

    ALuint name_ = 0;
};

}  // namespace ostrel
