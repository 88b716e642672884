/*
 * Writes a table of default values into an OpenAL effect. ApplyEffectDefaults finds the table for
 * an effect kind and passes each entry to SetEfxValue, which picks the setter by the entry's type;
 * the whole loop runs inside one error check.
 */
#include "openal/effect_defaults.h"

#include <AL/efx.h>

#include <cstddef>

#include "formats/efx_defaults.h"
#include "openal/al_capabilities.h"
#include "openal/al_error.h"

namespace ostrel {

void SetEfxValue(ALuint effect, const formats::EfxParameter& p, float value) {
    const EfxEntryPoints& e = Capabilities().efx;
    const auto parameter = static_cast<ALenum>(p.number);
    switch (p.type) {
    case formats::EfxValueType::Float: e.effectf(effect, parameter, value); break;
    case formats::EfxValueType::Integer:
        // The cast drops any fraction towards zero: 1.9 would be sent as 1.
        e.effecti(effect, parameter, static_cast<ALint>(value));
        break;
    case formats::EfxValueType::Vector: {
        const ALfloat components[3] = {value, value, value};
        e.effectfv(effect, parameter, components);
        break;
    }
    }
}

bool ApplyEffectDefaults(unsigned index, ALuint effect) {
    const formats::EffectDefaults* defaults = formats::DefaultsForEffect(index);
    if (defaults == nullptr) return false;
    const AlCapabilities& caps = Capabilities();
    if (!caps.efxAvailable) return false;
    // OpenAL keeps the first error until read, so one refusal fails the lot.
    return AlSucceeds([&] {
        // A refusal does not stop the loop, so after a false result the accepted parameters stay
        // set.
        for (std::size_t i = 0; i < defaults->parameterCount; ++i)
            SetEfxValue(effect, defaults->parameters[i], defaults->parameters[i].value);
    });
}

}  // namespace ostrel
