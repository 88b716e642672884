#pragma once

#include <ostrel/ostrel.h>

#include <vector>

#include "streams.h"

// This library through its public interface, as a host uses it: one device,
// N sources spread over five places in front of the listener. A benchmark
// that measures the same sources set up some other way (routed through
// effects, say) derives from it and does its setting up in the two hooks,
// so that everything else is driven exactly as the yardstick drives it.

namespace ostrel::bench::yardstick {

class OstrelStreams : public Streams {
public:
    OstrelStreams() = default;
    OstrelStreams(const OstrelStreams&) = delete;
    OstrelStreams& operator=(const OstrelStreams&) = delete;
    ~OstrelStreams() override { Terminate(); }

    const char* Name() const override { return "Ostrel"; }
    bool OpenDevice() override;
    // Prepare(), then each source made, placed and handed to Route(); false
    // as soon as a source is not made or a hook answers false.
    bool Create(int count) override;
    bool Play(int index, const std::string& path) override;
    bool Stop(int index) override;
    void Close() override { Terminate(); }
    std::vector<ALuint> SourceNames() override;

protected:
    // Once per Create(), before the first source is made.
    virtual bool Prepare(AudioDevice& device) {
        (void)device;
        return true;
    }
    // Each source once it is made and placed, before the next is made.
    virtual bool Route(AudioDevice& device, SoundSource& source) {
        (void)device;
        (void)source;
        return true;
    }

private:
    // Not virtual, so that the destructor can call it.
    void Terminate();

    AudioDevice* device_ = nullptr;
    std::vector<SoundSource*> sources_;
};

}  // namespace ostrel::bench::yardstick
