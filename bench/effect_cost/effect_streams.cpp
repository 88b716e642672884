#include "effect_streams.h"

#include <ostrel/ostrel.h>

#include <vector>

namespace ostrel::bench::effects {

namespace {

class RoutedStreams final : public EffectStreams {
public:
    explicit RoutedStreams(Routing routing) : routing_(routing) {}
    ~RoutedStreams() override { Close(); }

    const char* Name() const override { return RoutingName(routing_); }

    bool OpenDevice() override {
        device_ = InitAudioDevice();
        if (device_ == nullptr) refused_ = Refusal::Device;
        return device_ != nullptr;
    }

    bool Create(int count) override {
        // One environment for all of them, as a game makes one per room.
        ostrel::EffectEnvironment* room = nullptr;
        if (routing_ == Routing::Shared) {
            room = device_->CreateEnvironment(ostrel::EffectReverb);
            if (room == nullptr) return Refuse(Refusal::CreateEnvironment);
        }
        for (int i = 0; i < count; ++i) {
            ostrel::SoundSource* source = device_->CreateSource();
            if (source == nullptr) return Refuse(Refusal::Source);
            source->SetPosition(static_cast<float>(i % 5) - 2.0f, 0.0f, -2.0f);
            if (routing_ == Routing::Private && !source->AttachEffect(ostrel::EffectReverb)) {
                return Refuse(Refusal::AttachEffect);
            }
            if (routing_ == Routing::Shared && !source->SetEnvironment(room)) {
                return Refuse(Refusal::SetEnvironment);
            }
            sources_.push_back(source);
        }
        return true;
    }

    bool Play(int index, const std::string& path) override {
        return sources_[static_cast<std::size_t>(index)]->Play(path, true);
    }

    bool Stop(int index) override { return sources_[static_cast<std::size_t>(index)]->Stop(); }

    void Close() override {
        if (device_ == nullptr) return;
        // The device owns the sources and the environment.
        TerminateAudioDevice();
        device_ = nullptr;
        sources_.clear();
    }

    std::vector<ALuint> SourceNames() override { return yardstick::ExistingSources(); }

    Refusal Refused() const override { return refused_; }

private:
    bool Refuse(Refusal why) {
        refused_ = why;
        return false;
    }

    Routing routing_;
    Refusal refused_ = Refusal::None;
    ostrel::AudioDevice* device_ = nullptr;
    std::vector<ostrel::SoundSource*> sources_;
};

}  // namespace

const char* RoutingName(Routing routing) {
    switch (routing) {
    case Routing::Dry: return "dry (reference)";
    case Routing::Private: return "a reverb each";
    case Routing::Shared: return "one shared reverb";
    }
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

std::unique_ptr<EffectStreams> MakeEffectStreams(Routing routing) {
    return std::make_unique<RoutedStreams>(routing);
}

}  // namespace ostrel::bench::effects
