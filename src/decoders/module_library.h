#pragma once

namespace ostrel {

/// Sets DUMB up for the process, once: its standard file access, through
/// which every module loader reads, and its exit routine, run at process
/// exit (DUMB keeps a list of what to release there). Later calls do
/// nothing. Thread safety: any thread; concurrent first calls wait for the
/// one that does the work.
void PrepareModuleLibrary() noexcept;

}  // namespace ostrel
