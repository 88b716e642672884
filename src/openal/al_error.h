#pragma once

#include <AL/al.h>

#include <utility>

namespace ostrel {

/// Reads away every pending OpenAL error.
inline void DrainAlErrors() {
    while (alGetError() != AL_NO_ERROR) {
    }
}

/// Clears the stale error, makes the call and reports whether OpenAL raised
/// nothing for it.
template <typename Call>
bool AlSucceeds(Call&& call) {
    alGetError();
    std::forward<Call>(call)();
    return alGetError() == AL_NO_ERROR;
}

}  // namespace ostrel
