#pragma once

#include <functional>
#include <string>

namespace ostrel::tools {

/// The tool's access to the library's own decoding, linked statically: the
/// shared library decodes only into OpenAL, so whatever the tool plays in
/// place of the user's file is made by the same decoders the library would
/// play that file with. Each takes the file to read (`input`) and the name
/// whose extension chooses the decoder (`chosenAs`: the input itself, or a
/// name under the extension --as gives). Call them while the device is
/// open: the decoders ask OpenAL which multi-channel and float formats it
/// takes, as they do when the library plays.

/// Why the library's decoder refuses `input`, in the decoder's own words
/// ("no Vorbis stream in it"); empty when it opens the file.
std::string DecoderRefusal(const std::string& input, const std::string& chosenAs);

/// The number of channels the library's decoder gives the file's first
/// block; 0 when it refuses the file or decodes nothing from it.
int DecodedChannels(const std::string& input, const std::string& chosenAs);

/// Writes a mono downmix of what the library's decoder gives for `input`
/// (its channels averaged) into a new 16-bit WAVE file `output`. Stops
/// early, returning false with an empty `error`, once `cancelled` says so;
/// on any other failure returns false with the reason in `error`.
bool WriteMonoDownmix(const std::string& input, const std::string& chosenAs,
                      const std::string& output, const std::function<bool()>& cancelled,
                      std::string& error);

}  // namespace ostrel::tools
