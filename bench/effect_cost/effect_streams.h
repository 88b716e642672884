#pragma once

#include "streaming_yardstick/ostrel_streams.h"

// N of this library's sources, routed one of three ways before any plays:
// dry, each through a reverb of its own (SoundSource::AttachEffect), or all
// into one shared reverb (AudioDevice::CreateEnvironment and
// SoundSource::SetEnvironment). Apart from the routing they are the
// yardstick's own Ostrel streams, and they play through its measurement
// (streaming_yardstick/stream_run.h), which gives the CPU of the routed
// sources silent and playing.

namespace ostrel::bench::effects {

enum class Routing { Dry, Private, Shared };

constexpr Routing Routings[] = {Routing::Dry, Routing::Private, Routing::Shared};
constexpr int RoutingCount = 3;

// The name in the table.
const char* RoutingName(Routing routing);

// Why a Create() failed, for the table; Refusal::None when it did not.
enum class Refusal : int { None, Device, Source, AttachEffect, CreateEnvironment, SetEnvironment };

const char* RefusalText(Refusal refusal);

class RoutedStreams final : public yardstick::OstrelStreams {
public:
    explicit RoutedStreams(Routing routing) : routing_(routing) {}

    const char* Name() const override { return RoutingName(routing_); }
    bool OpenDevice() override;
    bool Create(int count) override;

    // What the last Create() was refused, if anything.
    Refusal Refused() const { return refused_; }

private:
    bool Prepare(AudioDevice& device) override;
    bool Route(AudioDevice& device, SoundSource& source) override;
    bool Refuse(Refusal why);

    Routing routing_;
    Refusal refused_ = Refusal::None;
    EffectEnvironment* room_ = nullptr;
};

}  // namespace ostrel::bench::effects
