/*
 * Maps a filter kind to its OpenAL filter type and gains, from a table filled once out of
 * Defaults() and handed out by reference.
 */
#include "openal/filter_settings.h"

#include <AL/efx.h>

#include <ostrel/filter_kind.h>

#include "openal/al_capabilities.h"
#include "openal/effect_defaults.h"

namespace ostrel {

namespace {

std::array<FilterSettings, FilterKindCount> MakeTable() {
    const EffectDefaults& d = Defaults();
    // Zero-filled first, so the third gain of a two-gain kind is zero; its gainCount of 2 keeps
    // readers from reaching it.
    std::array<FilterSettings, FilterKindCount> table{};
    table[FilterLowpass] = {
        FilterTypeForKind(FilterLowpass),
        {{{AL_LOWPASS_GAIN, d.lowpass.gain}, {AL_LOWPASS_GAINHF, d.lowpass.gainHf}}},
        2};
    table[FilterHighpass] = {
        FilterTypeForKind(FilterHighpass),
        {{{AL_HIGHPASS_GAIN, d.highpass.gain}, {AL_HIGHPASS_GAINLF, d.highpass.gainLf}}},
        2};
    table[FilterBandpass] = {FilterTypeForKind(FilterBandpass),
                             {{{AL_BANDPASS_GAIN, d.bandpass.gain},
                               {AL_BANDPASS_GAINHF, d.bandpass.gainHf},
                               {AL_BANDPASS_GAINLF, d.bandpass.gainLf}}},
                             3};
    return table;
}

}  // namespace

const FilterSettings& SettingsForFilterKind(int kind) {
    // Built on the first call, which C++ makes thread-safe for local statics; later calls return
    // references to the same entries.
    static const std::array<FilterSettings, FilterKindCount> Table = MakeTable();
    static const FilterSettings NoKind = {AL_FILTER_LOWPASS, {}, 0};
    // The range is checked before the cast, since -1 would become a huge index.
    return kind >= 0 && kind < FilterKindCount ? Table[static_cast<std::size_t>(kind)] : NoKind;
}

}  // namespace ostrel
