#pragma once

#include <memory>
#include <utility>

namespace ostrel {

/// The library's one way to make an owned object where failure must come
/// back as a result: a new T, or null when memory runs out or T's
/// constructor throws. Nothing escapes, so it is safe in noexcept paths.
template <typename T, typename... Args>
std::unique_ptr<T> MakeUniqueOrNull(Args&&... args) noexcept {
    try {
        return std::make_unique<T>(std::forward<Args>(args)...);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace ostrel
