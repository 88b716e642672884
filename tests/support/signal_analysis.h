#pragma once

#include <cstddef>

#include "support/wav_file.h"

namespace ostrel::test {

/// A stretch of a recording, in seconds; end < 0 means to the end.
struct Window {
    double start = 0.0;
    double end = -1.0;
};

/// Root mean square of one channel over the window (0 for an empty window).
double Rms(const Pcm& pcm, int channel, Window window = {});
/// The amplitude of `frequency` in one channel over the window, by Goertzel:
/// a full-scale sine of that frequency gives about 1.0.
double ToneLevel(const Pcm& pcm, int channel, double frequency, Window window = {});
/// The largest ToneLevel within `spread` (a fraction) of `frequency`, in
/// steps of a tenth of a hertz: for a tone a player tunes by its own integer
/// arithmetic (Scream Tracker's periods lie up to half a percent off).
double ToneLevelNear(const Pcm& pcm, int channel, double frequency, Window window = {},
                     double spread = 0.005);
/// First and last frame whose absolute value in any channel exceeds
/// `threshold`; -1 when there is none.
long FirstAbove(const Pcm& pcm, double threshold);
long LastAbove(const Pcm& pcm, double threshold);
/// The longest run of frames, inside the window, in which every channel
/// stays at or below `threshold`, in seconds.
double LongestGap(const Pcm& pcm, double threshold, Window window = {});
/// Decibels of a ratio of amplitudes.
double Decibels(double ratio);
/// How far `second` departs from `first` over `seconds`, each taken from its
/// first frame above 0.005: the energy of their difference against that of
/// `first`, in dB, in the channel where the difference is largest (-300 when
/// either is silent). Two renders of one scene give far below -100.
double AlignedDifferenceDb(const Pcm& first, const Pcm& second, double seconds);

}  // namespace ostrel::test
