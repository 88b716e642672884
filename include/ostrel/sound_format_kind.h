#pragma once

namespace ostrel {

/// Kinds of sound file, numbered as AudioDevice::IsFormatSupported() takes
/// them. The numbers are part of the interface and never change.
enum SoundFormatKind : int {
    KindWave = 0,
    KindOggVorbis = 1,
    KindMpeg = 2,
    KindXm = 3,
    KindIt = 4,
    KindMod = 5,
    KindS3m = 6,
    KindSndFile = 7,  ///< anything libsndfile reads; true only while it is loaded
};

}  // namespace ostrel
