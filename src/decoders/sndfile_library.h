#pragma once

namespace ostrel {

/// Loads libsndfile at run time; true when all its entry points resolved.
bool LoadSndFileLibrary();
/// Releases libsndfile; it counts as not loaded afterwards.
void UnloadSndFileLibrary();
/// libsndfile is loaded with every entry point the library needs.
bool IsSndFileLoaded();

}  // namespace ostrel
