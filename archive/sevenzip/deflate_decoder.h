// Deflate (RFC 1951) decoding: stored, fixed-Huffman and dynamic-Huffman
// blocks over a 32 KiB history, streamed through a 64 KiB output window.
// Deflate64 is the same with a 64 KiB history: two more distance codes
// (14 extra bits each) and the last length code taking 16 extra bits.
#pragma once

#include <memory>

#include "archive/sevenzip/stream.h"

namespace kox::sevenzip {

std::unique_ptr<ByteSource> makeDeflateDecoder(std::unique_ptr<ByteSource> input);
std::unique_ptr<ByteSource> makeDeflate64Decoder(std::unique_ptr<ByteSource> input);

}  // namespace kox::sevenzip
