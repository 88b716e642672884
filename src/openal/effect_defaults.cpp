#include "openal/effect_defaults.h"

#include <AL/efx.h>

#include <cstddef>

#include "formats/efx_defaults.h"
#include "openal/al_capabilities.h"
#include "openal/al_error.h"

namespace ostrel {

namespace {

void SetParameter(const EfxEntryPoints& e, ALuint effect, const formats::EfxParameter& p) {
    const auto parameter = static_cast<ALenum>(p.number);
    switch (p.type) {
    case formats::EfxValueType::Float: e.effectf(effect, parameter, p.value); break;
    case formats::EfxValueType::Integer:
        e.effecti(effect, parameter, static_cast<ALint>(p.value));
        break;
    case formats::EfxValueType::Vector: {
        const ALfloat components[3] = {p.value, p.value, p.value};
        e.effectfv(effect, parameter, components);
        break;
    }
    }
}

}  // namespace

bool ApplyEffectDefaults(unsigned index, ALuint effect) {
    const formats::EffectDefaults* defaults = formats::DefaultsForEffect(index);
    if (defaults == nullptr) return false;
    const AlCapabilities& caps = Capabilities();
    if (!caps.efxAvailable) return false;
    // OpenAL keeps the first error until read, so one refusal fails the lot.
    return AlSucceeds([&] {
        for (std::size_t i = 0; i < defaults->parameterCount; ++i)
            SetParameter(caps.efx, effect, defaults->parameters[i]);
    });
}

}  // namespace ostrel
