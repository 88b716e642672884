// The engine's path from a file to OpenAL buffers: the check Play makes on
// the path, the decoder the extension chooses, its Open, then the blocks of
// a looping playback (rewinds at the end of the data) handed to
// alBufferData and queued on a source, as StreamingEngine does, only on
// this thread. The first byte picks the extension, the rest is the file.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "decoders/decoder_choice.h"
#include "decoders/module/module_decoder.h"
#include "fuzz_support.h"
#include "platform/regular_file.h"

namespace {

// Every decoder the library has, and the spellings that reach them: upper
// case, no extension at all (libsndfile's, like any unknown one).
const char* const Extensions[] = {"wav",  "ogg", "mp3", "it", "xm", "s3m", "mod", "flac",
                                  "aiff", "WAV", "Ogg", "",   "au", "Mp3", "XM",  "caf"};
constexpr std::size_t ExtensionCount = sizeof Extensions / sizeof Extensions[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    ostrel::fuzz::PrepareProcess();
    const std::string extension = Extensions[data[0] % ExtensionCount];
    const std::string& path = ostrel::fuzz::WriteInput(data + 1, size - 1, extension);
    if (!ostrel::platform::IsRegularFile(path.c_str()))
        ostrel::fuzz::Broken(path + " is no regular file");
    std::unique_ptr<ostrel::StreamDecoder> decoder = ostrel::ChooseDecoder(path);
    if (!decoder) return 0;
    ostrel::fuzz::DriveLimits limits;
    limits.queue = true;
    // Modules render 5120 frames a block through libopenmpt's mixer: fewer
    // blocks keep the target quick enough to matter.
    if (dynamic_cast<ostrel::ModuleDecoder*>(decoder.get()) != nullptr) limits.blocks = 8;
    ostrel::fuzz::DriveDecoder(*decoder, path, limits);
    return 0;
}
