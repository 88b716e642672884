// This library through its public interface, as a host uses it.

#include <ostrel/ostrel.h>

#include <vector>

#include "streams.h"

namespace ostrel::bench::yardstick {

namespace {

class OstrelStreams final : public Streams {
public:
    ~OstrelStreams() override { Close(); }

    const char* Name() const override { return "Ostrel"; }

    bool OpenDevice() override {
        device_ = InitAudioDevice();
        return device_ != nullptr;
    }

    bool Create(int count) override {
        for (int i = 0; i < count; ++i) {
            ostrel::SoundSource* source = device_->CreateSource();
            if (source == nullptr) return false;
            source->SetPosition(static_cast<float>(i % 5) - 2.0f, 0.0f, -2.0f);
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
        // The device owns the sources and ends every playback.
        TerminateAudioDevice();
        device_ = nullptr;
        sources_.clear();
    }

    std::vector<ALuint> SourceNames() override { return ExistingSources(); }

private:
    ostrel::AudioDevice* device_ = nullptr;
    std::vector<ostrel::SoundSource*> sources_;
};

}  // namespace

std::unique_ptr<Streams> MakeOstrelStreams() { return std::make_unique<OstrelStreams>(); }

std::vector<ALuint> ExistingSources() {
    // OpenAL Soft numbers sources from 1 in lists of 64; 4096 names cover
    // every source a context gives out by default many times over.
    constexpr ALuint HighestName = 4096;
    std::vector<ALuint> names;
    for (ALuint name = 1; name <= HighestName; ++name) {
        if (alIsSource(name) == AL_TRUE) names.push_back(name);
    }
    return names;
}

}  // namespace ostrel::bench::yardstick
