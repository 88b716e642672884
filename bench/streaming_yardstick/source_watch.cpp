/*
 * Counts the sources that OpenAL stops while the watch is armed and times how long each stays
 * silent. The constructor registers a callback for source state changes; the callback stamps the
 * time of a stop into stoppedAt_, and Poll later clears the stamp when it finds the source playing
 * and adds the gap to the totals. The stamps and counters are atomic because events may arrive on
 * a thread of OpenAL's, while the totals belong to the thread that polls. The order is construct,
 * Arm, Poll repeatedly, Disarm, then read the results.
 */
#include "source_watch.h"

#include <AL/alext.h>
#include <time.h>

#include <algorithm>

namespace ostrel::bench::yardstick {

namespace {

// OpenAL Soft 1.19 ships its events as the experimental AL_SOFTX_events,
// whose numbers are not in its headers (the final AL_SOFT_events of later
// releases took other ones).
constexpr ALenum EventTypeSourceStateChanged = 0x1223;
using EventProc = void(AL_APIENTRY*)(ALenum type, ALuint object, ALuint param, ALsizei length,
                                     const ALchar* message, void* userParam);
using EventControlProc = void(AL_APIENTRY*)(ALsizei count, const ALenum* types, ALboolean enable);
using EventCallbackProc = void(AL_APIENTRY*)(EventProc callback, void* userParam);

// The monotonic clock does not jump when the system time is set, so the gaps cannot come out
// negative.
long long NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

EventControlProc Control() {
    return reinterpret_cast<EventControlProc>(alGetProcAddress("alEventControlSOFT"));
}

EventCallbackProc SetCallback() {
    return reinterpret_cast<EventCallbackProc>(alGetProcAddress("alEventCallbackSOFT"));
}

}  // namespace

SourceWatch::SourceWatch(const std::vector<ALuint>& sources)
    : sources_(sources), stoppedAt_(new std::atomic<long long>[sources.size() + 1]) {
    // Stamps and the name table must be complete before the callback is registered below, as an
    // event may come at once.
    for (std::size_t i = 0; i < sources_.size(); ++i) stoppedAt_[i].store(0);
    const ALuint highest = sources_.empty() ? 0
                                            : *std::max_element(sources_.begin(), sources_.end());
    // A table from OpenAL name to position lets the callback look a source up without searching:
    // for sources 3 and 5 it has six entries, with 0 at [3], 1 at [5] and -1 elsewhere.
    indexOfName_.assign(highest + 1, -1);
    for (std::size_t i = 0; i < sources_.size(); ++i)
        indexOfName_[sources_[i]] = static_cast<int>(i);
    if (sources_.empty() || alIsExtensionPresent("AL_SOFTX_events") != AL_TRUE) return;
    EventControlProc control = Control();
    EventCallbackProc callback = SetCallback();
    // Leaves available_ false, so the destructor has nothing to undo and the counts stay at zero.
    if (control == nullptr || callback == nullptr) return;
    callback(&SourceWatch::Callback, this);
    const ALenum types[] = {EventTypeSourceStateChanged};
    control(1, types, AL_TRUE);
    available_ = true;
}

SourceWatch::~SourceWatch() {
    if (!available_) return;
    // After this no event reaches the callback: OpenAL Soft delivers them
    // under the lock these calls take.
    const ALenum types[] = {EventTypeSourceStateChanged};
    // Events are switched off before the callback is removed, and both must happen while the
    // context is still current.
    Control()(1, types, AL_FALSE);
    SetCallback()(nullptr, nullptr);
}

void SourceWatch::Callback(ALenum type, ALuint object, ALuint param, ALsizei, const char*,
                           void* self) {
    if (type == EventTypeSourceStateChanged && param == AL_STOPPED) {
        static_cast<SourceWatch*>(self)->SourceStopped(object);
    }
}

// Runs inside OpenAL's event delivery, so it only touches atomics and the fixed name table and
// makes no OpenAL call.
void SourceWatch::SourceStopped(ALuint name) {
    if (!armed_.load(std::memory_order_acquire)) return;
    // Events come for every source of the context, including those not watched here.
    if (name >= indexOfName_.size() || indexOfName_[name] < 0) return;
    underruns_.fetch_add(1, std::memory_order_acq_rel);
    long long expected = 0;
    // Only the first stop since the last recovery sets the stamp. Two stops of one source between
    // polls count as two underruns but one pending source, with the gap measured from the first.
    if (stoppedAt_[static_cast<std::size_t>(indexOfName_[name])].compare_exchange_strong(expected,
                                                                                         NowNs())) {
        pending_.fetch_add(1, std::memory_order_acq_rel);
    }
}

void SourceWatch::Arm() { armed_.store(true, std::memory_order_release); }

void SourceWatch::Poll() {
    // The usual case costs one atomic load and no OpenAL call.
    if (pending_.load(std::memory_order_acquire) == 0) return;
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        const long long since = stoppedAt_[i].load(std::memory_order_acquire);
        if (since == 0) continue;
        ALint state = 0;
        alGetSourcei(sources_[i], AL_SOURCE_STATE, &state);
        // Still silent: the stamp stays, and a later poll or Disarm accounts for it.
        if (state != AL_PLAYING) continue;
        const double gap = static_cast<double>(NowNs() - since) * 1e-9;
        lostSeconds_ += gap;
        longestGap_ = std::max(longestGap_, gap);
        stoppedAt_[i].store(0, std::memory_order_release);
        pending_.fetch_sub(1, std::memory_order_acq_rel);
    }
}

void SourceWatch::Disarm() {
    // New stops are refused first, then a last poll credits the sources that have recovered, so
    // only those still silent are left for the loop.
    armed_.store(false, std::memory_order_release);
    Poll();
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        const long long since = stoppedAt_[i].exchange(0);
        if (since == 0) continue;
        // These add to the lost seconds but not to the longest gap, which covers recovered sources
        // only.
        ++unrecovered_;
        lostSeconds_ += static_cast<double>(NowNs() - since) * 1e-9;
    }
    pending_.store(0, std::memory_order_release);
}

}  // namespace ostrel::bench::yardstick
