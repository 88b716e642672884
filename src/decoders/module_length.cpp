#include "decoders/module_length.h"

#include <dumb.h>

#include <memory>

namespace ostrel {

namespace {

constexpr long DumbUnitsPerSecond = 65536;
// As far as DUMB's own run-through renders at a time: half a minute.
constexpr long Chunk = 30 * DumbUnitsPerSecond;
constexpr long Limit = MaxModuleSeconds * DumbUnitsPerSecond;

struct RendererDeleter {
    void operator()(DUH_SIGRENDERER* renderer) const { duh_end_sigrenderer(renderer); }
};

}  // namespace

long MeasureModuleLength(DUH* module) noexcept {
    if (module == nullptr) return -1;
    const std::unique_ptr<DUH_SIGRENDERER, RendererDeleter> renderer(duh_start_sigrenderer(module, 0, 1, 0));
    if (!renderer) return -1;
    DUMB_IT_SIGRENDERER* it = duh_get_it_sigrenderer(renderer.get());
    if (it == nullptr) return -1;
    dumb_it_set_loop_callback(it, dumb_it_callback_terminate, nullptr);
    dumb_it_set_xm_speed_zero_callback(it, dumb_it_callback_terminate, nullptr);
    // One rendered sample a DUMB time unit, into no buffer: DUMB then only
    // steps the song on, as it does when it measures a module itself.
    long length = 0;
    for (;;) {
        const long rendered = duh_sigrenderer_generate_samples(renderer.get(), 0.0f, 1.0f, Chunk, nullptr);
        if (rendered < 0) return -1;
        length += rendered;
        if (rendered < Chunk) return length;
        if (length > Limit) return -1;
    }
}

}  // namespace ostrel
