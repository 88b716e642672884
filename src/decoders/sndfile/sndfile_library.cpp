#include "decoders/sndfile/sndfile_library.h"

#include <utility>

#include "platform/dynamic_library.h"

namespace ostrel {

namespace {

// One binding per process. It is loaded and unloaded on the host's thread
// while no decoder exists, and decoders only read it, so it needs no lock.
// The module is kept only once every entry point has resolved, so an open
// module is what "loaded" means.
struct SndFileBinding {
    platform::DynamicLibrary module;
    SndFileEntryPoints entryPoints;
};

SndFileBinding binding;

template <typename Function>
bool Resolve(const platform::DynamicLibrary& module, const char* name, Function& entryPoint) {
    // dlsym hands out object pointers; POSIX guarantees that a function's
    // address survives the round trip.
    entryPoint = reinterpret_cast<Function>(module.Find(name));
    return entryPoint != nullptr;
}

bool ResolveAll(const platform::DynamicLibrary& module, SndFileEntryPoints& e) {
    // Every name is looked up, in this order, even after one is missing.
    bool all = true;
    all &= Resolve(module, "sf_open", e.open);
    all &= Resolve(module, "sf_open_fd", e.openFd);
    all &= Resolve(module, "sf_open_virtual", e.openVirtual);
    all &= Resolve(module, "sf_error", e.error);
    all &= Resolve(module, "sf_strerror", e.strError);
    all &= Resolve(module, "sf_error_number", e.errorNumber);
    all &= Resolve(module, "sf_perror", e.printError);
    all &= Resolve(module, "sf_error_str", e.errorString);
    all &= Resolve(module, "sf_command", e.command);
    all &= Resolve(module, "sf_format_check", e.formatCheck);
    all &= Resolve(module, "sf_seek", e.seek);
    all &= Resolve(module, "sf_set_string", e.setString);
    all &= Resolve(module, "sf_read_raw", e.readRaw);
    all &= Resolve(module, "sf_write_raw", e.writeRaw);
    all &= Resolve(module, "sf_readf_short", e.readfShort);
    all &= Resolve(module, "sf_close", e.close);
    // Wanted but not required: without it float files are scaled to 16 bits.
    Resolve(module, "sf_readf_float", e.readfFloat);
    return all;
}

}  // namespace

bool LoadSndFileLibrary() { return LoadSndFileLibraryFrom(SndFileLibraryName); }

bool LoadSndFileLibraryFrom(const std::string& fileName) {
    // Loading over a live binding would pull the entry points from under
    // decoders that still use them.
    if (binding.module.IsOpen()) return true;

    platform::DynamicLibrary module = platform::DynamicLibrary::Open(fileName);
    if (!module.IsOpen()) return false;

    SndFileEntryPoints entryPoints;
    if (!ResolveAll(module, entryPoints)) return false;  // module released here

    binding.module = std::move(module);
    binding.entryPoints = entryPoints;
    return true;
}

void UnloadSndFileLibrary() {
    if (!binding.module.IsOpen()) return;
    binding.entryPoints = SndFileEntryPoints{};
    binding.module.Close();
}

bool IsSndFileLoaded() { return binding.module.IsOpen(); }

const SndFileEntryPoints& SndFile() { return binding.entryPoints; }

}  // namespace ostrel
