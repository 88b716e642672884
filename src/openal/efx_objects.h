#pragma once

#include <AL/al.h>

namespace ostrel {

/// Creates an effect of `type` into `*out`. False (and no effect left behind)
/// when EFX lacks the entry points or the driver refuses the type.
bool CreateEffect(ALuint* out, ALint type);
/// Deletes effects; does nothing without the entry point or names.
void DeleteEffects(const ALuint* names, ALsizei count);
/// Creates a filter of `type` and sets its gain parameters 1 and 2. False
/// when EFX is unavailable or anything was refused; a filter whose gains were
/// refused stays created, its name in `*out`.
bool CreateFilter(ALuint* out, ALint type, ALfloat gain, ALfloat secondGain);

}  // namespace ostrel
