#include <libopenmpt/libopenmpt.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "decoder_rows.h"
#include "decoders/module/module_decoder.h"

namespace ostrel::bench::decoders {

namespace {

// libopenmpt's own loop, as openmpt123 would write it: the file read into
// memory, loaded, rendered as stereo 16-bit at 44.1 kHz once through, 5120
// frames a call. The decoder adds its checks of the format and the length
// measure at the rate it renders at.
Pass OpenmptPass(const std::string& path, std::uint64_t limit) {
    Pass pass;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return pass;
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);
    const openmpt_module_initial_ctl settings[] = {
        {"play.at_end", "stop"}, {"dither", "0"}, {nullptr, nullptr}};
    openmpt_module* module = openmpt_module_create_from_memory2(bytes.data(), bytes.size(),
                                                                openmpt_log_func_silent, nullptr,
                                                                openmpt_error_func_ignore, nullptr,
                                                                nullptr, nullptr, settings);
    if (module == nullptr) return pass;
    openmpt_module_set_repeat_count(module, 0);
    std::vector<std::int16_t> block(2 * ModuleFramesPerBlock);
    while (pass.bytes < limit) {
        const std::size_t frames = openmpt_module_read_interleaved_stereo(module, Rate,
                                                                          ModuleFramesPerBlock,
                                                                          block.data());
        if (frames == 0) break;
        pass.bytes += frames * Channels * 2;
        pass.check += static_cast<unsigned char>(block[2 * frames - 1]);
    }
    openmpt_module_destroy(module);
    return pass;
}

}  // namespace

Row ModuleRow(const std::string& module, double seconds) {
    const auto limit = static_cast<std::uint64_t>(seconds * Rate) * Channels * 2;
    const bool present = std::filesystem::is_regular_file(module);
    return {"Module (MOD)",
            "libopenmpt",
            module,
            [module, limit] { return OursPass<ostrel::ModuleDecoder>(module, limit); },
            [module, limit] { return OpenmptPass(module, limit); },
            present ? "" : "no module at " + module};
}

}  // namespace ostrel::bench::decoders
