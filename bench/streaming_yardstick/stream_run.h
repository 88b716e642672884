#pragma once

#include <string>

#include "streams.h"

// One measurement of one way of streaming at one stream count, in the
// process it runs in (a fresh one each time, see support/child_process.h):
// the device opened, N stream objects made, an idle window, the streams
// started one after another, a window with all of them playing, then each
// stopped.

namespace ostrel::bench::yardstick {

constexpr int MostStreams = 128;

struct RunSettings {
    std::string path;     // the file every stream loops
    int count = 1;        // streams
    double window = 2.0;  // seconds of each CPU window
    double settle = 0.5;  // seconds left to pass after the starts, unmeasured
    double pollMs = 5.0;  // how often the underrun watch looks, in the window
};

// Crosses a pipe as bytes: fixed arrays, no pointers.
struct StreamRun {
    int count = 0;
    int started = 0;
    int playing = 0;           // OpenAL sources playing at the end of the window
    double idleCpu = 0.0;      // process CPU seconds per wall second, nothing playing
    double cpu = 0.0;          // the same with every stream playing
    double idleWakeups = 0.0;  // context switches of the process per wall second
    double wakeups = 0.0;
    double rssDevice = 0.0;   // bytes resident with the device open, no stream made
    double rssPlaying = 0.0;  // bytes resident with every stream playing
    bool watched = false;     // OpenAL reported underruns (its events were there)
    int underruns = 0;
    int unrecovered = 0;
    double lostSeconds = 0.0;
    double longestGap = 0.0;
    // Per stream, in seconds; first audio is negative where it was never seen.
    double openPlay[MostStreams] = {};
    double firstAudio[MostStreams] = {};
    double stop[MostStreams] = {};
};

// False when the device could not be opened or a stream could not start.
bool RunStreams(Streams& streams, const RunSettings& settings, StreamRun& run);

}  // namespace ostrel::bench::yardstick
