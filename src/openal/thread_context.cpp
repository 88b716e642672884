#include "openal/thread_context.h"

#include <AL/alext.h>

namespace ostrel {

namespace {

PFNALCSETTHREADCONTEXTPROC SetThreadContextEntry() {
    // Looked up once: an extension of the library, not of a device, so the
    // answer does not change while the process runs.
    static const PFNALCSETTHREADCONTEXTPROC entry = []() -> PFNALCSETTHREADCONTEXTPROC {
        if (alcIsExtensionPresent(nullptr, "ALC_EXT_thread_local_context") != ALC_TRUE) {
            return nullptr;
        }
        return reinterpret_cast<PFNALCSETTHREADCONTEXTPROC>(
            alcGetProcAddress(nullptr, "alcSetThreadContext"));
    }();
    return entry;
}

}  // namespace

ThreadContext::ThreadContext() noexcept {
    const PFNALCSETTHREADCONTEXTPROC set = SetThreadContextEntry();
    ALCcontext* context = alcGetCurrentContext();
    if (set == nullptr || context == nullptr) return;
    held_ = set(context) == ALC_TRUE;
}

ThreadContext::~ThreadContext() {
    // Gives the reference back now rather than at the thread's exit, so the
    // device's close, which waits for this thread, destroys a context no
    // thread holds.
    if (held_) SetThreadContextEntry()(nullptr);
}

}  // namespace ostrel
