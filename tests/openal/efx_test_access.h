#pragma once

#include <gtest/gtest.h>

#include <AL/al.h>
#include <AL/efx.h>

#include <functional>

#include "openal/al_capabilities.h"
#include "support/al_context.h"
#include "support/scenario.h"

namespace ostrel::test {

/// The EFX functions the tests read back with, fetched by the test itself so
/// that what they report does not depend on the library's own lookup.
struct EfxReadBack {
    LPALGENEFFECTS genEffects = Get<LPALGENEFFECTS>("alGenEffects");
    LPALDELETEEFFECTS deleteEffects = Get<LPALDELETEEFFECTS>("alDeleteEffects");
    LPALISEFFECT isEffect = Get<LPALISEFFECT>("alIsEffect");
    LPALEFFECTI effecti = Get<LPALEFFECTI>("alEffecti");
    LPALEFFECTF effectf = Get<LPALEFFECTF>("alEffectf");
    LPALEFFECTFV effectfv = Get<LPALEFFECTFV>("alEffectfv");
    LPALGETEFFECTI getEffecti = Get<LPALGETEFFECTI>("alGetEffecti");
    LPALGETEFFECTF getEffectf = Get<LPALGETEFFECTF>("alGetEffectf");
    LPALGETEFFECTFV getEffectfv = Get<LPALGETEFFECTFV>("alGetEffectfv");
    LPALGENFILTERS genFilters = Get<LPALGENFILTERS>("alGenFilters");
    LPALDELETEFILTERS deleteFilters = Get<LPALDELETEFILTERS>("alDeleteFilters");
    LPALISFILTER isFilter = Get<LPALISFILTER>("alIsFilter");
    LPALGETFILTERI getFilteri = Get<LPALGETFILTERI>("alGetFilteri");
    LPALGETFILTERF getFilterf = Get<LPALGETFILTERF>("alGetFilterf");
    LPALISAUXILIARYEFFECTSLOT isAuxiliaryEffectSlot =
        Get<LPALISAUXILIARYEFFECTSLOT>("alIsAuxiliaryEffectSlot");

    bool Complete() const {
        return genEffects && deleteEffects && isEffect && effecti && effectf && effectfv &&
               getEffecti && getEffectf && getEffectfv && genFilters && deleteFilters && isFilter &&
               getFilteri && getFilterf && isAuxiliaryEffectSlot;
    }

private:
    template <typename Fn>
    static Fn Get(const char* name) {
        return reinterpret_cast<Fn>(alGetProcAddress(name));
    }
};

/// Runs `body` in a scenario child with a null-backend context and the
/// library's EFX record loaded.
inline void WithEfx(const std::function<void(const EfxReadBack&)>& body) {
    ASSERT_TRUE(RunScenario(WithOutput(Output::NullDevice), [&] {
        AlContext al;
        ASSERT_TRUE(al.Ready());
        ASSERT_TRUE(LoadEfx(al.Device()));
        EfxReadBack efx;
        ASSERT_TRUE(efx.Complete());
        body(efx);
    }));
}

}  // namespace ostrel::test
