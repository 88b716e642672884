#pragma once

#include <AL/al.h>

#include <atomic>
#include <memory>
#include <vector>

// Underruns as OpenAL sees them: a source that the mixer stopped because its
// queue ran dry. OpenAL Soft 1.19 reports each such stop as an event
// (its experimental AL_SOFTX_events); this counts those that come while
// armed and, polled, how long each source stayed silent until its streamer
// played it again.

namespace ostrel::bench::yardstick {

class SourceWatch {
public:
    // Watches `sources` of the current context; Available() is false when
    // OpenAL has no events.
    explicit SourceWatch(const std::vector<ALuint>& sources);
    ~SourceWatch();
    SourceWatch(const SourceWatch&) = delete;
    SourceWatch& operator=(const SourceWatch&) = delete;

    bool Available() const { return available_; }

    // Counts the stops that come from now on.
    void Arm();
    // Ends the count; a source still silent counts as unrecovered, and its
    // silence so far as lost.
    void Disarm();
    // One look at the sources found stopped: those playing again are
    // recovered. Cheap when none is stopped; call it every millisecond or so
    // while armed.
    void Poll();

    int Underruns() const { return underruns_.load(std::memory_order_acquire); }
    int Unrecovered() const { return unrecovered_; }
    // Seconds of silence summed over every underrun, measured from the
    // event's arrival to the first poll that found the source playing.
    double LostSeconds() const { return lostSeconds_; }
    double LongestGapSeconds() const { return longestGap_; }

private:
    static void Callback(ALenum type, ALuint object, ALuint param, ALsizei length,
                         const char* message, void* self);
    void SourceStopped(ALuint name);

    bool available_ = false;
    std::atomic<bool> armed_{false};
    std::vector<ALuint> sources_;
    std::vector<int> indexOfName_;
    // Wall time in nanoseconds when each source was seen stopped; 0 while it plays.
    std::unique_ptr<std::atomic<long long>[]> stoppedAt_;
    std::atomic<int> underruns_{0};
    std::atomic<int> pending_{0};
    int unrecovered_ = 0;
    double lostSeconds_ = 0.0;
    double longestGap_ = 0.0;
};

}  // namespace ostrel::bench::yardstick
