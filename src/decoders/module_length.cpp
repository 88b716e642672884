#include "decoders/module_length.h"

#include <dumb.h>

#include <memory>

namespace ostrel {

namespace {

constexpr long DumbUnitsPerSecond = 65536;
// As far as DUMB's own run-through renders at a time: half a minute.
constexpr long Chunk = 30 * DumbUnitsPerSecond;
constexpr long Limit = MaxModuleSeconds * DumbUnitsPerSecond;
// Under the shortest tick (163840 / 255 units, at tempo 255), so that no row
// passes between two looks.
constexpr long Step = 640;

struct RendererDeleter {
    void operator()(DUH_SIGRENDERER* renderer) const { duh_end_sigrenderer(renderer); }
};

}  // namespace

long MeasureModuleLength(DUH* module, ModuleRowObserver* observer) noexcept {
    if (module == nullptr) return -1;
    const std::unique_ptr<DUH_SIGRENDERER, RendererDeleter> renderer(duh_start_sigrenderer(module,
                                                                                           0, 1,
                                                                                           0));
    if (!renderer) return -1;
    DUMB_IT_SIGRENDERER* it = duh_get_it_sigrenderer(renderer.get());
    if (it == nullptr) return -1;
    dumb_it_set_loop_callback(it, dumb_it_callback_terminate, nullptr);
    dumb_it_set_xm_speed_zero_callback(it, dumb_it_callback_terminate, nullptr);
    // One rendered sample a DUMB time unit, into no buffer: DUMB then only
    // steps the song on, as it does when it measures a module itself.
    const long ask = observer != nullptr ? Step : Chunk;
    int order = dumb_it_sr_get_current_order(it);
    int row = dumb_it_sr_get_current_row(it);
    long inRow = 0;
    long length = 0;
    for (;;) {
        const long rendered = duh_sigrenderer_generate_samples(renderer.get(), 0.0f, 1.0f, ask,
                                                               nullptr);
        if (rendered < 0) return -1;
        length += rendered;
        if (observer != nullptr) {
            const int nowOrder = dumb_it_sr_get_current_order(it);
            const int nowRow = dumb_it_sr_get_current_row(it);
            if (nowOrder != order || nowRow != row || rendered < ask) {
                observer->Row(order, row, inRow + rendered);
                order = nowOrder;
                row = nowRow;
                inRow = 0;
            } else {
                inRow += rendered;
            }
        }
        if (rendered < ask) return length;
        if (length > Limit) return -1;
    }
}

}  // namespace ostrel
