#pragma once

#include <memory>

#include "streaming_yardstick/streams.h"

// N of this library's sources, routed one of three ways before any plays:
// dry, each through a reverb of its own (SoundSource::AttachEffect), or all
// into one shared reverb (AudioDevice::CreateEnvironment and
// SoundSource::SetEnvironment). They play through the yardstick's
// measurement (streaming_yardstick/stream_run.h), which gives the CPU of
// the routed sources silent and playing.

namespace ostrel::bench::effects {

enum class Routing { Dry, Private, Shared };

constexpr Routing Routings[] = {Routing::Dry, Routing::Private, Routing::Shared};
constexpr int RoutingCount = 3;

// The name in the table.
const char* RoutingName(Routing routing);

// Why a Create() failed, for the table; Refusal::None when it did not.
enum class Refusal : int { None, Device, Source, AttachEffect, CreateEnvironment, SetEnvironment };

const char* RefusalText(Refusal refusal);

class EffectStreams : public yardstick::Streams {
public:
    // What the last Create() was refused, if anything.
    virtual Refusal Refused() const = 0;
};

std::unique_ptr<EffectStreams> MakeEffectStreams(Routing routing);

}  // namespace ostrel::bench::effects
