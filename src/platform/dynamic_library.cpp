#include "platform/dynamic_library.h"

#include <dlfcn.h>

#include <utility>

namespace ostrel::platform {

DynamicLibrary::~DynamicLibrary() { Close(); }

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

DynamicLibrary DynamicLibrary::Open(const std::string& fileName) {
    DynamicLibrary library;
    // RTLD_LOCAL keeps the library's symbols out of the global namespace, as a
    // library loaded by name and used only through looked-up entry points.
    library.handle_ = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    return library;
}

void* DynamicLibrary::Find(const char* name) const {
    if (handle_ == nullptr) return nullptr;
    return dlsym(handle_, name);
}

void DynamicLibrary::Close() {
    if (handle_ != nullptr) {
        dlclose(handle_);
        handle_ = nullptr;
    }
}

}  // namespace ostrel::platform
