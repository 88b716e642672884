#pragma once

#include <cstddef>
#include <cstring>
#include <functional>
#include <type_traits>

namespace ostrel::bench {

// Runs `fill` in a forked child, which fills the `size` bytes at `out` (in
// its own copy of this process), and copies them back here. True when the child wrote them all and
// `fill` returned true. Fork before this process starts threads of its own: only the calling thread
// goes on in the child.
bool InChildProcess(const std::function<bool(void* out)>& fill, void* out, std::size_t size);

// Runs `measure(T&)` in a fresh process and hands back the T it filled. A
// fresh process per measurement keeps memory an earlier run freed (and this
// process would reuse) from hiding the growth.
template <typename T, typename Measure>
bool InChild(Measure measure, T& out) {
    static_assert(std::is_trivially_copyable_v<T>, "the result crosses a pipe as bytes");
    return InChildProcess(
        [&](void* bytes) {
            T found{};
            const bool ok = measure(found);
            std::memcpy(bytes, &found, sizeof found);
            return ok;
        },
        &out, sizeof out);
}

}  // namespace ostrel::bench
