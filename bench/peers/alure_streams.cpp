// ALURE 1.2 as its documentation and its alurestream example use it: a
// stream of three 250 ms chunks per source, played with
// alurePlaySourceStream, and one update thread for every stream
// (alureUpdateInterval), which refills each source's queue in turn.

#include <AL/alure.h>

#include <vector>

#include "peers/peers.h"

namespace ostrel::bench::yardstick {

namespace {

constexpr ALsizei ChunkMicroseconds = 250000;
constexpr ALsizei ChunksPerStream = 3;
// The interval the alurestream example sleeps between alureUpdate calls.
constexpr ALfloat UpdateSeconds = 0.125f;

class AlureStreams final : public Streams {
public:
    ~AlureStreams() override { Close(); }

    const char* Name() const override { return "ALURE 1.2"; }

    bool OpenDevice() override {
        if (alureInitDevice(nullptr, nullptr) != AL_TRUE) return false;
        open_ = true;
        alureStreamSizeIsMicroSec(AL_TRUE);
        return alureUpdateInterval(UpdateSeconds) == AL_TRUE;
    }

    bool Create(int count) override {
        sources_.assign(static_cast<std::size_t>(count), 0);
        streams_.assign(static_cast<std::size_t>(count), nullptr);
        alGetError();
        alGenSources(count, sources_.data());
        return alGetError() == AL_NO_ERROR;
    }

    bool Play(int index, const std::string& path) override {
        const auto i = static_cast<std::size_t>(index);
        streams_[i] = alureCreateStreamFromFile(path.c_str(), ChunkMicroseconds, 0, nullptr);
        if (streams_[i] == nullptr) return false;
        // A loop count of -1 rewinds the stream at its end for ever.
        return alurePlaySourceStream(sources_[i], streams_[i], ChunksPerStream, -1, nullptr,
                                     nullptr) == AL_TRUE;
    }

    bool Stop(int index) override {
        const auto i = static_cast<std::size_t>(index);
        if (streams_[i] == nullptr) return false;
        const bool stopped = alureStopSource(sources_[i], AL_FALSE) == AL_TRUE;
        alureDestroyStream(streams_[i], 0, nullptr);
        streams_[i] = nullptr;
        return stopped;
    }

    void Close() override {
        if (!open_) return;
        for (std::size_t i = 0; i < streams_.size(); ++i) {
            if (streams_[i] != nullptr) Stop(static_cast<int>(i));
        }
        // A non-positive interval ends the update thread.
        alureUpdateInterval(0.0f);
        if (!sources_.empty())
            alDeleteSources(static_cast<ALsizei>(sources_.size()), sources_.data());
        sources_.clear();
        alureShutdownDevice();
        open_ = false;
    }

    std::vector<ALuint> SourceNames() override { return sources_; }

private:
    bool open_ = false;
    std::vector<ALuint> sources_;
    std::vector<alureStream*> streams_;
};

}  // namespace

std::unique_ptr<Streams> MakeAlureStreams() { return std::make_unique<AlureStreams>(); }

const char* AlureMissing() { return ""; }

}  // namespace ostrel::bench::yardstick
