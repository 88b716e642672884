// The floor: for each stream, a bare thread that checks a flag and waits
// 1 ms, in a loop, which is the least every one of our streaming workers
// does. Play starts one, Stop clears its flag and joins it.

#include <time.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "streams.h"

namespace ostrel::bench::yardstick {

namespace {

struct BareThread {
    std::atomic<bool> running{true};
    std::thread thread;
};

void Loop(BareThread& self) {
    while (self.running.load(std::memory_order_acquire)) {
        timespec request{0, 1000000L};
        timespec remaining{};
        while (nanosleep(&request, &remaining) != 0) request = remaining;
    }
}

class FloorThreads final : public Streams {
public:
    ~FloorThreads() override { Close(); }

    const char* Name() const override { return "floor"; }
    bool OpenDevice() override { return true; }

    bool Create(int count) override {
        threads_.resize(static_cast<std::size_t>(count));
        return true;
    }

    bool Play(int index, const std::string&) override {
        auto bare = std::make_unique<BareThread>();
        BareThread& self = *bare;
        self.thread = std::thread([&self] { Loop(self); });
        threads_[static_cast<std::size_t>(index)] = std::move(bare);
        return true;
    }

    bool Stop(int index) override {
        std::unique_ptr<BareThread>& bare = threads_[static_cast<std::size_t>(index)];
        if (!bare) return false;
        bare->running.store(false, std::memory_order_release);
        bare->thread.join();
        bare.reset();
        return true;
    }

    void Close() override {
        for (std::size_t i = 0; i < threads_.size(); ++i) {
            if (threads_[i]) Stop(static_cast<int>(i));
        }
        threads_.clear();
    }

    std::vector<ALuint> SourceNames() override { return {}; }

private:
    std::vector<std::unique_ptr<BareThread>> threads_;
};

}  // namespace

std::unique_ptr<Streams> MakeFloorThreads() { return std::make_unique<FloorThreads>(); }

}  // namespace ostrel::bench::yardstick
