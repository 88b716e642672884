#pragma once

#include <cstdio>

namespace ostrel {

/// Whether libFLAC (under libsndfile) can read the metadata of the stream
/// behind `file` without allocating what the file does not hold. libFLAC
/// allocates a block, and the strings inside a picture or a comment block,
/// at the length the file claims before it reads them, and reads a stream
/// info block as its 34 bytes whatever length its header gives, so that a
/// header that lies shifts every block after it. A hundred bytes of such a
/// file made it allocate over 100 MB. So every block must fit in the file, a
/// stream info block must be 34 bytes long, and the lengths inside picture
/// and comment blocks must fit in their block. True for a file that is no
/// FLAC stream (nothing here to check); leaves the stream anywhere.
bool FlacMetadataIsSafe(std::FILE* file);

}  // namespace ostrel
