#pragma once

#include <string>

#include <ostrel/effect_index.h>
#include <ostrel/effect_parameter.h>
#include <ostrel/reverb_preset.h>

namespace ostrel {

/// One effect in one OpenAL auxiliary effect slot, which any number of
/// sources feed (SoundSource::SetEnvironment()): the reverb of a room that
/// every source in it shares, costing the mixer once however many sources
/// play into it.
///
/// Created by AudioDevice::CreateEnvironment() and owned by the device; the
/// host never deletes one. It lives until TerminateAudioDevice(). Every
/// operation may be called from any thread; they are serialised.
class EffectEnvironment {
protected:
    ~EffectEnvironment() = default;

public:
    /// The kind of the environment's effect (see EffectIndex). Cannot fail.
    /// Thread safety: any thread.
    virtual unsigned GetEffectIndex() noexcept = 0;
    /// Sets one parameter of the effect (see the parameter enums of
    /// effect_parameter.h for the kind; integer parameters take a whole
    /// number), heard at once. False, changing nothing, when the number is
    /// no single-valued parameter of the kind or the value is outside EFX's
    /// range for it. Thread safety: any thread.
    virtual bool SetParameter(int parameter, float value) noexcept = 0;
    /// Sets a vector parameter (the EAX reverb's pans), heard at once. False,
    /// changing nothing, when the number is no vector parameter of the kind
    /// or the vector is longer than 1. Thread safety: any thread.
    virtual bool SetParameterVector(int parameter, float x, float y, float z) noexcept = 0;
    /// Reports what the effect holds for a single-valued parameter. False,
    /// leaving `value` as it was, when the number is no single-valued
    /// parameter of the kind. Thread safety: any thread.
    virtual bool GetParameter(int parameter, float& value) noexcept = 0;
    /// Loads a reverb preset by name (see ReverbPresetNames), heard at once.
    /// False, changing nothing, for an unknown name or an effect that is no
    /// reverb. Thread safety: any thread.
    virtual bool LoadPreset(const std::string& name) noexcept = 0;
    /// Sets the gain of everything the environment adds to the mix (0 to 1;
    /// 1 as created). OpenAL drops other values without a report. Thread
    /// safety: any thread.
    virtual void SetGain(float gain) noexcept = 0;
    /// The gain OpenAL holds; 0.0 when it answers nothing. Thread safety: any
    /// thread.
    virtual float GetGain() noexcept = 0;
};

}  // namespace ostrel
