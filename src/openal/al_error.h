#pragma once

#include <AL/al.h>

#include <utility>

namespace ostrel {

/// Clears the pending OpenAL error. OpenAL keeps one error per context, and
/// without a current context alGetError reports AL_INVALID_OPERATION on
/// every call, so one read is all there is (a loop would never end).
inline void DrainAlErrors() { alGetError(); }

/// Clears the stale error, makes the call and reports whether OpenAL raised
/// nothing for it.
template <typename Call>
bool AlSucceeds(Call&& call) {
    alGetError();
    std::forward<Call>(call)();
    return alGetError() == AL_NO_ERROR;
}

}  // namespace ostrel
