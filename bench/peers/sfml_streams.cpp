// SFML 2.5's audio module as its tutorials use it: one sf::Music per stream,
// opened from the file, set to loop and played. Each sf::Music streams on a
// thread of its own.

#include <SFML/Audio/Music.hpp>
#include <SFML/Audio/SoundBuffer.hpp>

#include <memory>
#include <vector>

#include "peers/peers.h"

namespace ostrel::bench::yardstick {

namespace {

class SfmlStreams final : public Streams {
public:
    ~SfmlStreams() override { Close(); }

    const char* Name() const override { return "SFML 2.5"; }

    // SFML opens its device with the first audio object and closes it with
    // the last; an empty sound buffer (an OpenAL buffer, no source) keeps
    // it open from here to Close.
    bool OpenDevice() override {
        device_ = std::make_unique<sf::SoundBuffer>();
        return true;
    }

    bool Create(int count) override {
        for (int i = 0; i < count; ++i) music_.push_back(std::make_unique<sf::Music>());
        return true;
    }

    bool Play(int index, const std::string& path) override {
        sf::Music& music = *music_[static_cast<std::size_t>(index)];
        if (!music.openFromFile(path)) return false;
        music.setLoop(true);
        music.play();
        return true;
    }

    bool Stop(int index) override {
        music_[static_cast<std::size_t>(index)]->stop();
        return true;
    }

    void Close() override {
        music_.clear();
        device_.reset();
    }

    std::vector<ALuint> SourceNames() override { return ExistingSources(); }

private:
    std::unique_ptr<sf::SoundBuffer> device_;
    std::vector<std::unique_ptr<sf::Music>> music_;
};

}  // namespace

std::unique_ptr<Streams> MakeSfmlStreams() { return std::make_unique<SfmlStreams>(); }

const char* SfmlMissing() { return ""; }

}  // namespace ostrel::bench::yardstick
