#pragma once

#include <string>

// Only the published declarations: the library is never linked against
// libsndfile, it looks the entry points up at run time.
#include <sndfile.h>

namespace ostrel {

/// The entry points of the loaded libsndfile, in the order they are looked
/// up. The first sixteen must all resolve; only open, command, seek,
/// readf_short and close of them are called. readf_float is optional: with
/// it, float files are read as floats.
struct SndFileEntryPoints {
    decltype(&::sf_open) open = nullptr;
    decltype(&::sf_open_fd) openFd = nullptr;
    decltype(&::sf_open_virtual) openVirtual = nullptr;
    decltype(&::sf_error) error = nullptr;
    decltype(&::sf_strerror) strError = nullptr;
    decltype(&::sf_error_number) errorNumber = nullptr;
    decltype(&::sf_perror) printError = nullptr;
    decltype(&::sf_error_str) errorString = nullptr;
    decltype(&::sf_command) command = nullptr;
    decltype(&::sf_format_check) formatCheck = nullptr;
    decltype(&::sf_seek) seek = nullptr;
    decltype(&::sf_set_string) setString = nullptr;
    decltype(&::sf_read_raw) readRaw = nullptr;
    decltype(&::sf_write_raw) writeRaw = nullptr;
    decltype(&::sf_readf_short) readfShort = nullptr;
    decltype(&::sf_close) close = nullptr;
    decltype(&::sf_readf_float) readfFloat = nullptr;
};

/// The file name libsndfile is loaded by, searched the system's usual way.
inline constexpr const char* SndFileLibraryName = "libsndfile.so.1";

/// Loads libsndfile at run time; true when all its entry points resolved.
/// A library lacking any of them is released again. Already loaded: true,
/// and nothing is reloaded. Host's thread only.
bool LoadSndFileLibrary();
/// The same from a given file name or path (lets tests offer stand-ins).
bool LoadSndFileLibraryFrom(const std::string& fileName);
/// Releases libsndfile; it counts as not loaded afterwards. Every decoder
/// reading through it must be gone first.
void UnloadSndFileLibrary();
/// libsndfile is loaded with every entry point the library needs.
bool IsSndFileLoaded();
/// The resolved entry points; all null while libsndfile is not loaded.
const SndFileEntryPoints& SndFile();

}  // namespace ostrel
