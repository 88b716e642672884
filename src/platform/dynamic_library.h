#pragma once

#include <string>

namespace ostrel::platform {

/// A shared library loaded at run time; closed when the object goes.
class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    /// Opens the library by file name, searched the system's usual way.
    /// An empty object when it cannot be loaded.
    static DynamicLibrary Open(const std::string& fileName);

    bool IsOpen() const { return handle_ != nullptr; }
    /// The address of an exported symbol; null when absent or not open.
    void* Find(const char* name) const;
    void Close();

private:
    void* handle_ = nullptr;
};

}  // namespace ostrel::platform
