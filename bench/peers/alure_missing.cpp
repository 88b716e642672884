// Compiled in place of alure_streams.cpp when libalure-dev was not installed
// at build time: the yardstick then says so and measures the rest.

#include "peers/peers.h"

namespace ostrel::bench::yardstick {

std::unique_ptr<Streams> MakeAlureStreams() { return nullptr; }

const char* AlureMissing() {
    return "libalure-dev was not installed when this benchmark was built";
}

}  // namespace ostrel::bench::yardstick
