/*
 * Estimates the least memory a playing stream needs by adding up parts measured on their own.
 * Forked children load raw OpenAL with queued buffers and raw vorbisfile with open decoders, and
 * each reports its resident growth per stream through a Growth. MeasureMemoryFloor collects these
 * per round; PrintMemoryAccount adds their medians to the caller's bare thread figure and two
 * block sizes, then returns how far the measured library lies above that sum.
 */
#include "memory_floor.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/efx.h>
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "support/child_process.h"
#include "support/clock.h"
#include "support/resident_memory.h"
#include "support/statistics.h"

namespace ostrel::bench::yardstick {

namespace {

constexpr int BuffersPerStream = 10;

// The version is an array inside the struct, so the result carries no pointer into the child's
// memory.
struct Growth {
    double perStream = 0.0;
    char version[64] = {};
};

bool MeasureOpenAl(int count, Growth& out) {
    return InChild(
        [count](Growth& found) {
            ALCdevice* device = alcOpenDevice(nullptr);
            if (device == nullptr) return false;
            // As the library's device asks for it: four sends per source.
            const ALCint attributes[] = {ALC_MAX_AUXILIARY_SENDS, 4, 0};
            ALCcontext* context = alcCreateContext(device, attributes);
            if (context == nullptr || alcMakeContextCurrent(context) != ALC_TRUE) return false;
            std::snprintf(found.version, sizeof found.version, "%s", alGetString(AL_VERSION));
            Sleep(0.2);
            // Taken with the context already current and settled, so device and context memory
            // stay out of the per-stream growth.
            const double before = ResidentBytes();
            std::vector<unsigned char> pcm(static_cast<std::size_t>(DesignBlockBytes));
            for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<unsigned char>(i * 7);
            for (int s = 0; s < count; ++s) {
                ALuint source = 0;
                ALuint buffers[BuffersPerStream] = {};
                alGenSources(1, &source);
                alGenBuffers(BuffersPerStream, buffers);
                for (ALuint buffer : buffers) {
                    // OpenAL copies the data during this call, which lets one array fill all the
                    // buffers.
                    alBufferData(buffer, AL_FORMAT_STEREO16, pcm.data(),
                                 static_cast<ALsizei>(pcm.size()), 44100);
                }
                // Ten blocks hold 204800 bytes, about 1.16 s at 176400 bytes per second, so a
                // queue outlasts the 0.2 s wait without refills.
                alSourceQueueBuffers(source, BuffersPerStream, buffers);
                alSourcePlay(source);
            }
            Sleep(0.2);
            found.perStream = (ResidentBytes() - before) / count;
            // OpenAL keeps the first error until it is read, so one check covers the whole loop;
            // it needs the context still current.
            const bool ok = alGetError() == AL_NO_ERROR;
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(context);
            alcCloseDevice(device);
            return ok;
        },
        out);
}

bool MeasureCodec(const std::string& path, int count, Growth& out) {
    return InChild(
        [&path, count](Growth& found) {
            std::vector<OggVorbis_File> files(static_cast<std::size_t>(count));
            std::vector<char> block(static_cast<std::size_t>(DesignBlockBytes));
            // Both vectors exist before this baseline, so the decoder structs and the shared
            // output block are not counted.
            const double before = ResidentBytes();
            for (OggVorbis_File& vorbis : files) {
                FILE* file = std::fopen(path.c_str(), "rb");
                if (file == nullptr || ov_open(file, &vorbis, nullptr, 0) != 0) return false;
                std::size_t filled = 0;
                // ov_read may return less than asked, so a block can take several calls; end of
                // file or an error stops the filling early without failing the run.
                while (filled < block.size()) {
                    int section = 0;
                    const long got = ov_read(&vorbis, block.data() + filled,
                                             static_cast<int>(block.size() - filled), 0, 2, 1,
                                             &section);
                    if (got <= 0) break;
                    filled += static_cast<std::size_t>(got);
                }
            }
            found.perStream = (ResidentBytes() - before) / count;
            // ov_clear also closes the FILE that ov_open took over, so it must follow the reading,
            // which needs the decoders open.
            for (OggVorbis_File& vorbis : files) ov_clear(&vorbis);
            return true;
        },
        out);
}

}  // namespace

// Appends to floor without clearing it, so pass a fresh one per count; a failed round leaves
// earlier rounds' values in place.
bool MeasureMemoryFloor(const std::string& oggPath, int count, int rounds, MemoryFloor& floor) {
    for (int r = 0; r < rounds; ++r) {
        Growth openAl;
        Growth codec;
        if (!MeasureOpenAl(count, openAl) || !MeasureCodec(oggPath, count, codec)) return false;
        floor.openAlKiB.push_back(openAl.perStream / 1024.0);
        floor.codecKiB.push_back(codec.perStream / 1024.0);
        floor.openAlVersion = openAl.version;
    }
    return true;
}

double PrintMemoryAccount(const MemoryFloor& floor, int count, double oursKiB,
                          double bareThreadKiB) {
    const double openAl = Median(floor.openAlKiB);
    const double codec = Median(floor.codecKiB);
    const double staging = DesignBlockBytes / 1024.0;
    const double block = DesignBlockBytes / 1024.0;
    // With 230 for OpenAL, 150 for the codec, 12 for the thread and two blocks of 20, the floor is
    // 432; a measured 450 would return 18.
    const double total = openAl + codec + bareThreadKiB + staging + block;
    std::printf(
        "\nMemory of a playing stream at N=%d, KiB (resident set growth per stream, medians)\n",
        count);
    std::printf("  OpenAL: a source and its ten 20480-byte buffers, raw OpenAL   %7.1f\n", openAl);
    std::printf("  codec: the file opened, a block decoded, raw vorbisfile       %7.1f\n", codec);
    std::printf("  worker: a bare thread waiting 1 ms (the floor column)         %7.1f\n",
                bareThreadKiB);
    std::printf("  staging buffer (20480 bytes)                                  %7.1f\n", staging);
    std::printf("  the block between Read and alBufferData (20480 bytes)         %7.1f\n", block);
    std::printf("  floor                                                         %7.1f\n", total);
    std::printf("  Ostrel, per playing stream                                    %7.1f\n", oursKiB);
    std::printf(
        "  above floor                                                   %7.1f   (target: 32 at most)\n",
        oursKiB - total);
    return oursKiB - total;
}

}  // namespace ostrel::bench::yardstick
