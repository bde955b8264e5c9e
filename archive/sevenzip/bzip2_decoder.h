// BZip2 decoding: one or more concatenated streams ("BZh1".."BZh9"), each a
// series of blocks of at most level x 100 000 bytes before the final run-length
// stage. Every block is Huffman + move-to-front coded, then undone through the
// inverse Burrows-Wheeler transform; the block CRCs and each stream's combined
// CRC are checked. Memory: one block (4 bytes per byte of block size).
#pragma once

#include <cstdint>
#include <memory>

#include "archive/sevenzip/stream.h"

namespace kox::sevenzip {

std::unique_ptr<ByteSource> makeBZip2Decoder(std::unique_ptr<ByteSource> input, uint64_t outSize);

}  // namespace kox::sevenzip
