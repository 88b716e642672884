#include "decoders/module_library.h"

#include <cstdlib>
#include <mutex>

#include <dumb.h>

namespace ostrel {

void PrepareModuleLibrary() noexcept {
    static std::once_flag prepared;
    // call_once throws only when the callable does or the system cannot make
    // a thread wait, neither of which applies here.
    try {
        std::call_once(prepared, [] {
            dumb_register_stdfiles();
            std::atexit(dumb_exit);
        });
    } catch (...) {
    }
}

}  // namespace ostrel
