#pragma once

#include <string>

#include "support/scratch_folder.h"

// The files the decoders are timed on, made at run time by sox, oggenc, lame
// and flac: S seconds of 16-bit stereo 44.1 kHz sound, a sweep on the left
// and pink noise on the right, as WAVE and in each compressed form.

namespace ostrel::bench::decoders {

struct Fixture {
    std::string path;
    std::string missing;  // why it could not be made; empty when it was
};

struct Fixtures {
    Fixture wave;
    // The same sound in the WAVE encodings the decoder converts.
    Fixture wave24;
    Fixture wave64;
    Fixture waveMuLaw;
    Fixture waveAdpcm;
    Fixture ogg;
    Fixture mp3;
    Fixture flac;
    Fixture aiff;
};

Fixtures MakeFixtures(const ScratchFolder& folder, double seconds);

}  // namespace ostrel::bench::decoders
