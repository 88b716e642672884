#include "decoders/mpeg/mpeg_frame_run.h"

#include <cstring>
#include <limits>

#include <mad.h>

namespace ostrel {

namespace {

// libmad stores a reserved layer field as 4, which is no mad_layer: read as
// a plain int, it compares without loading an enum out of its range.
int LayerOf(const mad_header& header) {
    static_assert(sizeof header.layer == sizeof(int), "mad_layer is stored as an int");
    int layer = 0;
    std::memcpy(&layer, &header.layer, sizeof layer);
    return layer;
}

// Each frame after the first is a header found at the one byte where the
// frame before said it would be, with the same layer and rate: random bytes
// pass that about once in 50000 tries, text and the usual container headers
// never. Two such hits after a first header leave no doubt.
constexpr int RunChecks = 3;

// libmad's records of one trial, finished on every path.
class HeaderWalk {
public:
    HeaderWalk(const unsigned char* start, std::size_t length) noexcept {
        mad_stream_init(&stream_);
        // mad_stream_buffer sets libmad in sync: the first header must be
        // right at `start`, and each next one right where a frame ends.
        mad_stream_buffer(&stream_, start, length);
    }
    ~HeaderWalk() { mad_stream_finish(&stream_); }
    HeaderWalk(const HeaderWalk&) = delete;
    HeaderWalk& operator=(const HeaderWalk&) = delete;

    mad_stream& Stream() { return stream_; }

private:
    mad_stream stream_;
};

// How a walk along a run of frames stopped.
enum class RunStop {
    Enough,    // it counted the frames it was asked for
    AtEnd,     // the last frame ended exactly at the end of the audio
    CutShort,  // a header stood where it should, its frame cut by the end of the bytes
    Broken,    // no header, or one of another layer or rate, where the last frame ended
};

struct RunWalk {
    RunStop stop = RunStop::Broken;
    int frames = 0;                      // frames that count for the run
    const unsigned char* end = nullptr;  // just past the last frame read; null without one
};

// Walks the frames from `start` (whose `length` bytes include the guard after
// them) until `wanted` of them count, the next would start at `audioEnd`
// (when given), or the run breaks.
RunWalk WalkRun(const unsigned char* start, std::size_t length, const unsigned char* audioEnd,
                int wanted) noexcept {
    RunWalk run;
    HeaderWalk walk(start, length);
    mad_stream& stream = walk.Stream();
    mad_header first;
    mad_header_init(&first);
    if (mad_header_decode(&first, &stream) != 0 || stream.this_frame != start) return run;
    // libmad measures a free-format frame by looking for the next header of
    // the same layer and rate, so finding that one proves nothing.
    run.frames = (first.flags & MAD_FLAG_FREEFORMAT) != 0 ? 0 : 1;
    run.end = stream.next_frame;
    for (;;) {
        if (run.frames >= wanted) {
            run.stop = RunStop::Enough;
            return run;
        }
        const unsigned char* const expected = stream.next_frame;
        if (expected == audioEnd) {
            run.stop = RunStop::AtEnd;
            return run;
        }
        mad_header next;
        mad_header_init(&next);
        const int result = mad_header_decode(&next, &stream);
        // A failed decode leaves this_frame at the expected byte, and the
        // layer unset unless the header itself was read.
        if (stream.this_frame != expected || LayerOf(next) != LayerOf(first) ||
            next.samplerate != first.samplerate) {
            run.stop = RunStop::Broken;
            return run;
        }
        if (result != 0) {
            run.stop = stream.error == MAD_ERROR_BUFLEN ? RunStop::CutShort : RunStop::Broken;
            return run;
        }
        ++run.frames;
        run.end = stream.next_frame;
    }
}

bool StartsRun(const unsigned char* data, std::size_t size, std::size_t at,
               bool endsAudio) noexcept {
    const RunWalk run = WalkRun(data + at, size - at + (endsAudio ? MAD_BUFFER_GUARD : 0),
                                endsAudio ? data + size : nullptr, RunChecks);
    switch (run.stop) {
    case RunStop::Enough: return true;
    // A stream that ends with a frame ends exactly there: as telling as one
    // more header.
    case RunStop::AtEnd: return run.frames + 1 >= RunChecks;
    // A last frame cut short by the end of the file still shows its header;
    // cut short anywhere else, it breaks the run.
    case RunStop::CutShort: return endsAudio && run.frames + 1 >= RunChecks;
    case RunStop::Broken: break;
    }
    return false;
}

}  // namespace

std::size_t FrameRunEnd(const unsigned char* data, std::size_t size, std::size_t start) noexcept {
    if (data == nullptr || start >= size) return start;
    const RunWalk run = WalkRun(data + start, size - start + MAD_BUFFER_GUARD, nullptr,
                                std::numeric_limits<int>::max());
    if (run.end == nullptr) return start;
    // libmad tells a frame's end from its header, before the frame's bytes
    // are there: only frames within the bytes count.
    const auto length = static_cast<std::size_t>(run.end - data);
    return length <= size ? length : start;
}

std::optional<std::size_t> FindFrameRun(const unsigned char* data, std::size_t size,
                                        bool endsAudio) noexcept {
    if (data == nullptr) return {};
    const std::size_t limit = size < FrameSearchBytes ? size : FrameSearchBytes;
    for (std::size_t at = 0; at < limit; ++at) {
        const void* sync = std::memchr(data + at, 0xff, limit - at);
        if (sync == nullptr) break;
        at = static_cast<std::size_t>(static_cast<const unsigned char*>(sync) - data);
        if (at + 1 < size && (data[at + 1] & 0xe0) == 0xe0 &&
            StartsRun(data, size, at, endsAudio)) {
            return at;
        }
    }
    return {};
}

}  // namespace ostrel
