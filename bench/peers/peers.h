#pragma once

#include <memory>

#include "streaming_yardstick/streams.h"

// The peer libraries, each driven through its own public API as its
// documentation shows. A peer whose Debian package was not there at build
// time is not compiled; its factory then gives null and says why.

namespace ostrel::bench::yardstick {

// ALURE 1.2 (libalure-dev): alureCreateStreamFromFile with three chunks of
// 250 ms, alurePlaySourceStream looping forever, one alureUpdateInterval
// thread for every stream (its documented example's 125 ms).
std::unique_ptr<Streams> MakeAlureStreams();
// SFML 2.5's audio module (libsfml-dev): an sf::Music per stream, which
// streams on a thread of its own.
std::unique_ptr<Streams> MakeSfmlStreams();

// Why a peer is missing from this build ("libalure-dev was not installed
// when this was built"); empty when it is there.
const char* AlureMissing();
const char* SfmlMissing();

}  // namespace ostrel::bench::yardstick
