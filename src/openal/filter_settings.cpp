/*
 * Turns the default gains of each filter kind into OpenAL settings and hands out references to a
 * table of them.
 */
#include "openal/filter_settings.h"

#include <AL/efx.h>

#include <ostrel/filter_kind.h>

#include "formats/efx_defaults.h"
#include "openal/al_capabilities.h"

namespace ostrel {

namespace {

std::array<FilterSettings, FilterKindCount> MakeTable() {
    std::array<FilterSettings, FilterKindCount> table{};
    for (int kind = 0; kind < FilterKindCount; ++kind) {
        // Dereferenced without a check, so each kind below FilterKindCount must have defaults.
        const formats::FilterDefaults& defaults = *formats::DefaultsForFilter(kind);
        FilterSettings& settings = table[static_cast<std::size_t>(kind)];
        settings.type = FilterTypeForKind(kind);
        // The second limit keeps the copy inside the three-element array: two defaults give a
        // gainCount of 2, five would give 3.
        for (std::size_t i = 0; i < defaults.gainCount && i < settings.gains.size(); ++i) {
            settings.gains[i] = {static_cast<ALenum>(defaults.gains[i].number),
                                 defaults.gains[i].value};
            settings.gainCount = i + 1;
        }
    }
    return table;
}

}  // namespace

const FilterSettings& SettingsForFilterKind(int kind) {
    // Built on the first call; C++ runs this initialiser once even if several threads arrive
    // together.
    static const std::array<FilterSettings, FilterKindCount> Table = MakeTable();
    static const FilterSettings NoKind = {AL_FILTER_LOWPASS, {}, 0};
    return kind >= 0 && kind < FilterKindCount ? Table[static_cast<std::size_t>(kind)] : NoKind;
}

}  // namespace ostrel
