#pragma once

// Keeps DUMB 0.9.3's renderer away from the one pitch it hangs on.
//
// With Amiga-style slides DUMB kills a note once its period falls below
// 2^-31 s, but at 44100 Hz its resampler's 16.16 step overflows already
// below about 7e-10 s: a slide up that lands between the two gives a step
// that wraps negative, and the render never returns. Where a slide lands
// depends on the slide value tick by tick, and DUMB sets the step and uses
// it within one call, so neither a check of the file nor a look between
// calls can see it coming.
//
// The watch plays the module's pitch copy (module_check.h) a tick ahead of
// the decoder, slow enough that no step DUMB lets live can overflow it
// (watchSlowdown times the decoder's time per frame), into no buffer, which
// costs DUMB next to nothing a tick. After each tick it asks DUMB for every
// voice's pitch, and it notes the ticks from which some voice would step
// past what the decoder's render can take, up to the tick that ends that.
// Stepping finer than the decoder, the watch can see a voice reach the end
// of a sample that does not loop a frame before the decoder's render does;
// its pitch copy, in which every sample loops, keeps every voice at least as
// long as the module does. The decoder renders such stretches at the
// watch's pace into no buffer, and plays them as silence of the same length.
//
// Time here is DUMB's: 65536ths of its units of 1/65536 s, counted from the
// start, the unit in which its renderer counts down to the next tick.

#include <cstdint>
#include <deque>
#include <memory>

// DUMB's handles, so that users of this header need not see dumb.h.
struct DUH;
struct DUH_SIGRENDERER;

namespace ostrel {

/// How far a renderer's time moves per frame rendered at `delta` (DUMB's
/// units per frame), as DUMB's IT renderer rounds it.
std::int64_t DumbTimePerFrame(float delta) noexcept;

class ModulePitchWatch {
public:
    /// From the first tick that makes a voice unsafe to the first that makes
    /// every voice safe again (Open while not known yet).
    struct Stretch {
        std::int64_t from = 0;
        std::int64_t to = 0;
    };
    static constexpr std::int64_t Open = INT64_MAX;

    ModulePitchWatch();
    ~ModulePitchWatch();

    /// Starts following `copy` from its beginning, `slowdown` times slower
    /// than a renderer stepping `delta` per frame, where the unsafe step of
    /// that renderer starts. False when DUMB cannot start the module.
    bool Start(DUH* copy, float delta, double slowdown) noexcept;
    void Stop() noexcept;

    /// Follows the song through every tick due at or before `time`.
    void FollowUntil(std::int64_t time) noexcept;
    /// The first stretch that ends after `time` and starts at or before
    /// `horizon`, once followed that far; null when none.
    const Stretch* StretchAfter(std::int64_t time, std::int64_t horizon) noexcept;

    /// The watch's pace, DUMB's units per frame.
    float Delta() const { return delta_; }
    std::int64_t TimePerFrame() const { return timePerFrame_; }

private:
    struct RendererDeleter {
        void operator()(DUH_SIGRENDERER* renderer) const;
    };

    void NoteTick(std::int64_t tick) noexcept;
    bool AnyVoiceUnsafe() const noexcept;

    std::unique_ptr<DUH_SIGRENDERER, RendererDeleter> renderer_;
    float delta_ = 0;
    std::int64_t timePerFrame_ = 1;
    // The decoder's step that is unsafe, in DUMB's frequency units.
    double unsafeFrequency_ = 0;
    std::int64_t time_ = 0;
    std::int64_t nextTick_ = 0;
    bool ended_ = true;
    bool unsafe_ = false;
    std::deque<Stretch> stretches_;
};

}  // namespace ostrel
