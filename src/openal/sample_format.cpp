/*
 * Translates between a channel count with a sample width and OpenAL's buffer format numbers. One
 * set of rows serves both directions: LookupSampleFormat picks a row by channels and a column by
 * width, and LayoutOfSampleFormat searches the cells for the number. Only the first direction asks
 * the driver about extensions.
 */
#include "openal/sample_format.h"

#include <AL/al.h>
#include <AL/alext.h>

#include <initializer_list>

namespace ostrel {

namespace {

struct FormatRow {
    int channels;
    ALenum eight;
    ALenum sixteen;
    ALenum float32;
};

constexpr FormatRow MultiChannelRows[] = {
    {4, AL_FORMAT_QUAD8, AL_FORMAT_QUAD16, AL_FORMAT_QUAD32},
    {6, AL_FORMAT_51CHN8, AL_FORMAT_51CHN16, AL_FORMAT_51CHN32},
    {7, AL_FORMAT_61CHN8, AL_FORMAT_61CHN16, AL_FORMAT_61CHN32},
    {8, AL_FORMAT_71CHN8, AL_FORMAT_71CHN16, AL_FORMAT_71CHN32},
};

enum class Column { Eight, Sixteen, Float32 };

ALenum Pick(const FormatRow& row, Column column) {
    switch (column) {
    case Column::Eight: return row.eight;
    case Column::Sixteen: return row.sixteen;
    case Column::Float32: return row.float32;
    }
    return 0;
}

constexpr FormatRow MonoRow{1, AL_FORMAT_MONO8, AL_FORMAT_MONO16, AL_FORMAT_MONO_FLOAT32};
constexpr FormatRow StereoRow{2, AL_FORMAT_STEREO8, AL_FORMAT_STEREO16, AL_FORMAT_STEREO_FLOAT32};

int Lookup(int channels, Column column) {
    if (channels == 1) return Pick(MonoRow, column);
    if (channels == 2) return Pick(StereoRow, column);
    for (const FormatRow& row : MultiChannelRows) {
        if (row.channels != channels) continue;
        // Reached only for 4, 6, 7 and 8 channels; mono and stereo have returned by now and do not
        // depend on this extension.
        if (alIsExtensionPresent("AL_EXT_MCFORMATS") != AL_TRUE) return 0;
        return Pick(row, column);
    }
    return 0;
}

}  // namespace

int LookupSampleFormat(int channels, int bits, int floatBits) {
    // Refuses two widths at once; two zeros fall through to the last return.
    if (bits != 0 && floatBits != 0) return 0;
    if (bits == 8) return Lookup(channels, Column::Eight);
    if (bits == 16) return Lookup(channels, Column::Sixteen);
    if (floatBits == 32) {
        // Six float channels need both extensions: this one here, then AL_EXT_MCFORMATS inside
        // Lookup.
        if (alIsExtensionPresent("AL_EXT_FLOAT32") != AL_TRUE) return 0;
        return Lookup(channels, Column::Float32);
    }
    return 0;
}

FormatLayout LayoutOfSampleFormat(int format) {
    const auto find = [format](const FormatRow& row) -> FormatLayout {
        if (format == row.eight) return {row.channels, 8, 0};
        if (format == row.sixteen) return {row.channels, 16, 0};
        if (format == row.float32) return {row.channels, 0, 32};
        return {};
    };
    for (const FormatRow& row : {MonoRow, StereoRow}) {
        // Each row has a nonzero channel count, so 0 marks a miss. AL_FORMAT_STEREO16 misses the
        // mono row and gives {2, 16, 0} from the stereo row.
        if (const FormatLayout layout = find(row); layout.channels != 0) return layout;
    }
    for (const FormatRow& row : MultiChannelRows) {
        if (const FormatLayout layout = find(row); layout.channels != 0) return layout;
    }
    return {};
}

}  // namespace ostrel
