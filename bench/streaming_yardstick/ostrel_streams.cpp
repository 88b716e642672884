#include "ostrel_streams.h"

namespace ostrel::bench::yardstick {

bool OstrelStreams::OpenDevice() {
    device_ = InitAudioDevice();
    return device_ != nullptr;
}

bool OstrelStreams::Create(int count) {
    if (!Prepare(*device_)) return false;
    for (int i = 0; i < count; ++i) {
        SoundSource* source = device_->CreateSource();
        if (source == nullptr) return false;
        source->SetPosition(static_cast<float>(i % 5) - 2.0f, 0.0f, -2.0f);
        if (!Route(*device_, *source)) return false;
        sources_.push_back(source);
    }
    return true;
}

bool OstrelStreams::Play(int index, const std::string& path) {
    return sources_[static_cast<std::size_t>(index)]->Play(path, true);
}

bool OstrelStreams::Stop(int index) { return sources_[static_cast<std::size_t>(index)]->Stop(); }

std::vector<ALuint> OstrelStreams::SourceNames() { return ExistingSources(); }

void OstrelStreams::Terminate() {
    if (device_ == nullptr) return;
    // The device owns the sources, and whatever the hooks made on it, and
    // ends every playback.
    TerminateAudioDevice();
    device_ = nullptr;
    sources_.clear();
}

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
