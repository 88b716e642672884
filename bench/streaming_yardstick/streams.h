#pragma once

#include <AL/al.h>

#include <memory>
#include <string>
#include <vector>

// One way of streaming N looping files, driven the same way for each: this
// library, a peer library through its own public API, or the floor (bare
// threads that wait 1 ms between passes, as every one of our workers does at
// the least). Each runs in a process of its own, so it opens its own device.

namespace ostrel::bench::yardstick {

class Streams {
public:
    virtual ~Streams() = default;

    // The name in the table ("Ostrel", "ALURE 1.2", ...).
    virtual const char* Name() const = 0;
    // Opens the output as the library's documentation does; false when it
    // cannot be opened.
    virtual bool OpenDevice() = 0;
    // Makes `count` stream objects, none playing yet.
    virtual bool Create(int count) = 0;
    // Opens `path` on stream `index` and starts it looping.
    virtual bool Play(int index, const std::string& path) = 0;
    // Stops stream `index` and waits for whatever the library waits for.
    virtual bool Stop(int index) = 0;
    // Ends everything: the streams and the device.
    virtual void Close() = 0;
    // The OpenAL source of each stream, in stream order; empty for the floor,
    // which plays nothing.
    virtual std::vector<ALuint> SourceNames() = 0;
};

// The OpenAL sources that exist in the current context, in ascending order:
// how the streams of a library that keeps its sources to itself are found.
// OpenAL Soft hands names out in ascending order in a fresh context, so they
// follow the order the streams were made in.
std::vector<ALuint> ExistingSources();

std::unique_ptr<Streams> MakeOstrelStreams();
std::unique_ptr<Streams> MakeFloorThreads();

}  // namespace ostrel::bench::yardstick
