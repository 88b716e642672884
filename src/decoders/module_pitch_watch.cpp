#include "decoders/module_pitch_watch.h"

#include <dumb.h>

#include <cmath>

namespace ostrel {

namespace {

// DUMB's tick lasts this many of its units at tempo 1 (its
// TICK_TIME_DIVIDEND); it adds (this << 16) / tempo to the time left at
// every tick.
constexpr std::int64_t TickTimeDividend = (65536 * 60) / (4 * 6);
// A decoder's step (16.16 fixed point) from which a voice is unsafe: half
// of where it overflows, for the float arithmetic on the way.
constexpr double UnsafeStep = 1073741824.0;

}  // namespace

std::int64_t DumbTimePerFrame(float delta) noexcept {
    // As DUMB's renderer computes it: in float, and truncated, which for a
    // positive step is the floor.
    return static_cast<std::int64_t>(std::floor(delta * 65536.0f + 0.5f));
}

void ModulePitchWatch::RendererDeleter::operator()(DUH_SIGRENDERER* renderer) const {
    duh_end_sigrenderer(renderer);
}

ModulePitchWatch::ModulePitchWatch() = default;
ModulePitchWatch::~ModulePitchWatch() = default;

bool ModulePitchWatch::Start(DUH* copy, float delta, double slowdown) noexcept {
    Stop();
    if (copy == nullptr || !(delta > 0.0f) || !(slowdown >= 1.0)) return false;
    delta_ = static_cast<float>(delta / slowdown);
    timePerFrame_ = DumbTimePerFrame(delta_);
    if (timePerFrame_ <= 0) return false;
    unsafeFrequency_ = UnsafeStep / delta;
    // One channel: nothing is mixed, and the voices are the same.
    renderer_.reset(duh_start_sigrenderer(copy, 0, 1, 0));
    DUMB_IT_SIGRENDERER* it = renderer_ ? duh_get_it_sigrenderer(renderer_.get()) : nullptr;
    if (it == nullptr) {
        renderer_.reset();
        return false;
    }
    // Ending where the decoder's renderer ends.
    dumb_it_set_loop_callback(it, dumb_it_callback_terminate, nullptr);
    dumb_it_set_xm_speed_zero_callback(it, dumb_it_callback_terminate, nullptr);
    ended_ = false;
    // Starting, DUMB has played the first tick already.
    NoteTick(0);
    return true;
}

void ModulePitchWatch::Stop() noexcept {
    renderer_.reset();
    time_ = 0;
    nextTick_ = 0;
    ended_ = true;
    unsafe_ = false;
    stretches_.clear();
}

void ModulePitchWatch::NoteTick(std::int64_t tick) noexcept {
    DUMB_IT_SIGRENDERER* it = duh_get_it_sigrenderer(renderer_.get());
    const int tempo = dumb_it_sr_get_tempo(it);
    if (tempo <= 0) {
        ended_ = true;
        return;
    }
    nextTick_ = tick + (TickTimeDividend << 16) / tempo;
    const bool unsafe = AnyVoiceUnsafe();
    if (unsafe && !unsafe_) {
        try {
            stretches_.push_back({tick, Open});
        } catch (...) {
            // Without room to note it, the stretch is not rendered: end.
            ended_ = true;
            return;
        }
    } else if (!unsafe && unsafe_) {
        stretches_.back().to = tick;
    }
    unsafe_ = unsafe;
}

bool ModulePitchWatch::AnyVoiceUnsafe() const noexcept {
    DUMB_IT_SIGRENDERER* it = duh_get_it_sigrenderer(renderer_.get());
    for (int channel = 0; channel < DUMB_IT_TOTAL_CHANNELS; ++channel) {
        DUMB_IT_CHANNEL_STATE state;
        dumb_it_sr_get_channel_state(it, channel, &state);
        if (state.sample == 0) continue;
        // DUMB turns a frequency past an int's range into INT_MIN.
        if (state.freq < 0 || static_cast<double>(state.freq) >= unsafeFrequency_) return true;
    }
    return false;
}

void ModulePitchWatch::FollowUntil(std::int64_t time) noexcept {
    while (!ended_ && nextTick_ <= time) {
        // Up to the tick and one frame past it, so that the call plays
        // exactly that tick; ticks are hundreds of frames apart.
        const std::int64_t frames = (nextTick_ - time_) / timePerFrame_ + 1;
        const long rendered = duh_sigrenderer_generate_samples(renderer_.get(), 0.0f, delta_,
                                                               static_cast<long>(frames), nullptr);
        if (rendered > 0) time_ += rendered * timePerFrame_;
        if (rendered < frames) {
            // The song ended: an unsafe stretch lasts to its end.
            ended_ = true;
            return;
        }
        NoteTick(nextTick_);
    }
}

const ModulePitchWatch::Stretch* ModulePitchWatch::StretchAfter(std::int64_t time,
                                                                std::int64_t horizon) noexcept {
    FollowUntil(horizon);
    while (!stretches_.empty() && stretches_.front().to <= time) stretches_.pop_front();
    if (stretches_.empty() || stretches_.front().from > horizon) return nullptr;
    return &stretches_.front();
}

}  // namespace ostrel
