// Compiled in place of sfml_streams.cpp when libsfml-dev was not installed
// at build time: the yardstick then says so and measures the rest.

#include "peers/peers.h"

namespace ostrel::bench::yardstick {

std::unique_ptr<Streams> MakeSfmlStreams() { return nullptr; }

const char* SfmlMissing() { return "libsfml-dev was not installed when this benchmark was built"; }

}  // namespace ostrel::bench::yardstick
