#pragma once

#include <string>
#include <vector>

// What a playing stream cannot cost less than, part by part, each measured
// with the raw library in a fresh process (resident set growth per stream
// at `count` streams): OpenAL's own copy of a source's ten 20480-byte
// buffers, the codec's state for the file opened and a block decoded, and
// the design's two 20480-byte pieces of memory: the decoder's staging
// buffer and the block in hand between Read and alBufferData. The bare
// thread that the worker is at the least comes from the floor column of the
// yardstick.

namespace ostrel::bench::yardstick {

constexpr double DesignBlockBytes = 20480.0;

struct MemoryFloor {
    std::vector<double> openAlKiB;  // per source with its ten buffers queued
    std::vector<double> codecKiB;   // per file opened with vorbisfile, one block decoded
    std::string openAlVersion;
};

// False when a child could not measure.
bool MeasureMemoryFloor(const std::string& oggPath, int count, int rounds, MemoryFloor& floor);

// Prints the account of a playing stream at `count` streams: the floor part
// by part, what ours takes, and how far above the floor that is; returns
// that last figure.
double PrintMemoryAccount(const MemoryFloor& floor, int count, double oursKiB,
                          double bareThreadKiB);

}  // namespace ostrel::bench::yardstick
