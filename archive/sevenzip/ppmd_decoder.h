// PPMd variant H decoding as 7z stores it: Dmitry Shkarin's PPMd model (order
// 2..64 contexts, SEE escape estimation, binary contexts with their own
// probabilities) over 7z's PPMd range coder (one zero byte, then the 32-bit
// code). Properties: the model order (1 byte) and its memory size (UINT32).
//
// The model lives in one block of the declared memory size, laid out and
// allocated exactly as the encoder did: text of the recent symbols from the
// bottom, contexts from the top, statistics in 12-byte units between them,
// free units kept in 38 size classes and glued when they run short. When the
// block is full both sides restart the model, so the allocator's every choice
// is part of the format. The block is refused above the dictionary limit. It
// comes zeroed from calloc, which takes fresh zero pages from the system for
// large blocks, so only the pages the model touches (the text grows by one
// byte per decoded byte) cost memory however large the declared size.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "archive/sevenzip/decode_context.h"
#include "archive/sevenzip/stream.h"

namespace kox::sevenzip {

std::unique_ptr<ByteSource> makePpmdDecoder(std::unique_ptr<ByteSource> input, const std::vector<uint8_t>& properties,
                                            uint64_t outSize, const DecodeLimits& limits);

}  // namespace kox::sevenzip
