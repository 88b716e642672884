#pragma once

namespace ostrel {

/// Kinds of sound file, numbered as AudioDevice::IsFormatSupported() takes
/// them. The numbers are part of the interface and never change.
enum SoundFormatKind : int {
    KindWave = 0,       ///< RIFF/WAVE (.wav), PCM or float samples
    KindOggVorbis = 1,  ///< Ogg Vorbis (.ogg)
    KindMpeg = 2,       ///< MPEG audio layers I-III (.mp3)
    KindXm = 3,         ///< FastTracker 2 module (.xm)
    KindIt = 4,         ///< Impulse Tracker module (.it)
    KindMod = 5,        ///< ProTracker module (.mod)
    KindS3m = 6,        ///< Scream Tracker 3 module (.s3m)
    KindSndFile = 7,    ///< anything libsndfile reads; true only while it is loaded
};

}  // namespace ostrel
