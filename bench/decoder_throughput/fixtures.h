#pragma once

#include <string>
#include <vector>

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

// The forms of the sound, one per member of Fixtures.
enum class Kind { Wave, Wave24, Wave64, WaveMuLaw, WaveAdpcm, Ogg, Mp3, Flac, Aiff };

inline const std::vector<Kind> AllKinds = {Kind::Wave,      Kind::Wave24,    Kind::Wave64,
                                           Kind::WaveMuLaw, Kind::WaveAdpcm, Kind::Ogg,
                                           Kind::Mp3,       Kind::Flac,      Kind::Aiff};

// Makes the forms in `kinds`; one not asked for is missing ("not made"). The
// WAVE is made whatever is asked for: every other form is made from it.
Fixtures MakeFixtures(const ScratchFolder& folder, double seconds,
                      const std::vector<Kind>& kinds = AllKinds);

}  // namespace ostrel::bench::decoders
