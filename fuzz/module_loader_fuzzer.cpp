// One of DUMB's tracker loaders (chosen at build time: OSTREL_FUZZ_LOADER is
// dumb_load_it, dumb_load_xm, dumb_load_s3m or dumb_load_mod) on any bytes,
// then the first blocks rendered as ModuleDecoder renders them: 16-bit
// stereo at 44100 Hz, ending at the loop point. The loaders take a path, as
// they do in the library; each one also runs the module through once at load
// time to learn its length, so that run-through is fuzzed with it.

#include <dumb.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"

#ifndef OSTREL_FUZZ_LOADER
#error "OSTREL_FUZZ_LOADER names the DUMB loader this target fuzzes"
#endif
#ifndef OSTREL_FUZZ_EXTENSION
#error "OSTREL_FUZZ_EXTENSION is the file extension of the loader's format"
#endif

namespace {

constexpr long FramesPerBlock = 5120;
constexpr int Blocks = 8;
constexpr float RenderDelta = 65536.0f / 44100.0f;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ostrel::fuzz::PrepareProcess();
    const std::string& path = ostrel::fuzz::WriteInput(data, size, OSTREL_FUZZ_EXTENSION);
    const ostrel::fuzz::HeapWatch heap;
    const auto start = std::chrono::steady_clock::now();
    DUH* duh = OSTREL_FUZZ_LOADER(path.c_str());
    ostrel::fuzz::CheckOpenTime(start);
    heap.Check("the load");
    if (duh == nullptr) return 0;

    if (duh_get_length(duh) < 0) ostrel::fuzz::Broken("a module of negative length");
    DUH_SIGRENDERER* renderer = duh_start_sigrenderer(duh, 0, 2, 0);
    if (renderer != nullptr) {
        if (DUMB_IT_SIGRENDERER* it = duh_get_it_sigrenderer(renderer)) {
            dumb_it_set_loop_callback(it, dumb_it_callback_terminate, nullptr);
            dumb_it_set_xm_speed_zero_callback(it, dumb_it_callback_terminate, nullptr);
        }
        static short pcm[FramesPerBlock * 2];
        for (int block = 0; block < Blocks; ++block) {
            const long frames = duh_render(renderer, 16, 0, 1.0f, RenderDelta, FramesPerBlock, pcm);
            if (frames < 0 || frames > FramesPerBlock) {
                ostrel::fuzz::Broken("duh_render gave " + std::to_string(frames) + " frames");
            }
            heap.Check("rendering");
            if (frames < FramesPerBlock) break;
        }
        duh_end_sigrenderer(renderer);
    }
    unload_duh(duh);
    return 0;
}
