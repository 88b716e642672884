#include "decoders/sndfile_library.h"

namespace ostrel {

// Placeholder until the libsndfile binding lands.
bool LoadSndFileLibrary() { return false; }
void UnloadSndFileLibrary() {}
bool IsSndFileLoaded() { return false; }

}  // namespace ostrel
