/*
 * Sets up a group of sources that play dry, with a reverb each, or through one shared environment,
 * and remembers which step failed. OstrelStreams does the opening and creating; Prepare and Route
 * are the hooks that add the routing. Prepare must come before Route, which hands the room it made
 * to each source.
 */
#include "effect_streams.h"

namespace ostrel::bench::effects {

bool RoutedStreams::OpenDevice() {
    if (OstrelStreams::OpenDevice()) return true;
    return Refuse(Refusal::Device);
}

bool RoutedStreams::Create(int count) {
    // Clears the reason left by an earlier call, since the test below relies on None meaning that
    // no hook refused.
    refused_ = Refusal::None;
    if (OstrelStreams::Create(count)) return true;
    // Neither hook refused, so it was a source that was not made.
    if (refused_ == Refusal::None) refused_ = Refusal::Source;
    return false;
}

bool RoutedStreams::Prepare(AudioDevice& device) {
    // One environment for all of them, as a game makes one per room.
    if (routing_ != Routing::Shared) return true;
    room_ = device.CreateEnvironment(EffectReverb);
    // Refuse runs only when the room is null, and its false becomes the result.
    return room_ != nullptr || Refuse(Refusal::CreateEnvironment);
}

// Dry matches neither test, so such a source passes through unchanged.
bool RoutedStreams::Route(AudioDevice& device, SoundSource& source) {
    (void)device;
    if (routing_ == Routing::Private && !source.AttachEffect(EffectReverb)) {
        return Refuse(Refusal::AttachEffect);
    }
    if (routing_ == Routing::Shared && !source.SetEnvironment(room_)) {
        return Refuse(Refusal::SetEnvironment);
    }
    return true;
}

// Always false, so a caller can record the reason and fail in a single return.
bool RoutedStreams::Refuse(Refusal why) {
    refused_ = why;
    return false;
}

const char* RoutingName(Routing routing) {
    switch (routing) {
    case Routing::Dry: return "dry (reference)";
    case Routing::Private: return "a reverb each";
    case Routing::Shared: return "one shared reverb";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

const char* RefusalText(Refusal refusal) {
    switch (refusal) {
    case Refusal::None: return "";
    case Refusal::Device: return "the device did not open";
    case Refusal::Source: return "CreateSource gave null";
    case Refusal::AttachEffect: return "AttachEffect(EffectReverb) answered false";
    case Refusal::CreateEnvironment: return "CreateEnvironment(EffectReverb) gave null";
    case Refusal::SetEnvironment: return "SetEnvironment answered false";
    }
    return "?";
}

}  // namespace ostrel::bench::effects
