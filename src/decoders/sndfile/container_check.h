#pragma once

#include <cstdio>

namespace ostrel {

/// Whether the chunks of the sound-file container behind `file` all fit
/// where its parsers will look, before libsndfile is given the file.
///
/// libsndfile 1.2.0 trusts chunk sizes in ways a short file can turn into a
/// hang: a LIST sub-chunk whose size wraps its 32-bit count of bytes read
/// sends the WAVE parser back over the same bytes for ever, and it reads the
/// body of a second "fmt " chunk as chunks of their own, so such a list can
/// hide there. So, for RIFF, RIFX, RF64 and Wave64, every chunk but the one
/// holding the samples must end inside the file, every LIST must be one
/// libsndfile's walk of its items leaves at its end without wrapping, and
/// there is one "fmt " chunk; for
/// AIFF/AIFC and other IFF forms, and for CAF, every chunk but the sample
/// chunk must end inside the file; for Sun/NeXT AU, the header must end
/// inside it. The sample chunk may run past the end (a file cut short, or
/// one still being recorded), which ends the walk as it ends the parsers'.
///
/// True for a file none of these containers claims (nothing here to check);
/// leaves the stream anywhere.
bool ContainerChunksFit(std::FILE* file);

}  // namespace ostrel
