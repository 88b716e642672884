/*
 * Pairs our module decoder with a direct DUMB loop over the same file and hands both out as one
 * table row. Both loops stop at the same byte limit, checked only between blocks, so a pass may
 * run past it by part of a block.
 */
#include <dumb.h>

#include <filesystem>
#include <vector>

#include "decoder_rows.h"
#include "decoders/module_decoder.h"

namespace ostrel::bench::decoders {

namespace {

// Rendered as ModuleDecoder renders: stereo, 16 bits, 44.1 kHz, once
// through (ending at the loop point), 5120 frames a call.
Pass DumbPass(const std::string& path, std::uint64_t limit) {
    Pass pass;
    DUH* duh = dumb_load_mod(path.c_str());
    if (duh == nullptr) return pass;
    DUH_SIGRENDERER* renderer = duh_start_sigrenderer(duh, 0, Channels, 0);
    if (renderer == nullptr) {
        unload_duh(duh);
        return pass;
    }
    // Null when the renderer holds no IT signal. Without these callbacks a looping module would go
    // on until the byte limit.
    if (DUMB_IT_SIGRENDERER* it = duh_get_it_sigrenderer(renderer)) {
        dumb_it_set_loop_callback(it, dumb_it_callback_terminate, nullptr);
        dumb_it_set_xm_speed_zero_callback(it, dumb_it_callback_terminate, nullptr);
    }
    std::vector<unsigned char> block(2 * BlockBytes);
    // DUMB counts 65536 time units a second, so one output frame advances about 1.486 units.
    const float delta = 65536.0f / Rate;
    while (pass.bytes < limit) {
        const long frames = duh_render(renderer, 16, 0, ostrel::ModuleDecoder::RenderLevel, delta,
                                       ModuleFramesPerBlock, block.data());
        if (frames <= 0) break;
        const std::size_t bytes = static_cast<std::size_t>(frames) * Channels * 2;
        pass.bytes += bytes;
        pass.check += block[bytes - 1];
    }
    duh_end_sigrenderer(renderer);
    unload_duh(duh);
    return pass;
}

}  // namespace

Row ModuleRow(const std::string& module, double seconds) {
    // Whole frames times 4 bytes: 10 seconds give 441000 frames, a limit of 1764000 bytes.
    const auto limit = static_cast<std::uint64_t>(seconds * Rate) * Channels * 2;
    const bool present = std::filesystem::is_regular_file(module);
    return {"Module (MOD)",
            "duh_render",
            module,
            [module, limit] { return OursPass<ostrel::ModuleDecoder>(module, limit); },
            [module, limit] { return DumbPass(module, limit); },
            present ? "" : "no module at " + module};
}

}  // namespace ostrel::bench::decoders
