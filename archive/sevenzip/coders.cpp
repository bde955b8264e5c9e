/*
 * Turns one coder of a folder into a byte source that decodes it. createDecoder picks the decoder
 * by method id and checks that the coder got as many input sources as that method reads. It then
 * hands those inputs over, with the properties, the unpacked size and, where a method needs them,
 * the limits or the whole decode context. ExactSizeSource caps a stream at its declared length.
 */
#include "archive/sevenzip/coders.h"

#include <algorithm>

#include "archive/sevenzip/aes_decoder.h"
#include "archive/sevenzip/branch_filters.h"
#include "archive/sevenzip/bzip2_decoder.h"
#include "archive/sevenzip/deflate_decoder.h"
#include "archive/sevenzip/lzma_decoder.h"
#include "archive/sevenzip/methods.h"
#include "archive/sevenzip/ppmd_decoder.h"

namespace kox::sevenzip {

size_t ExactSizeSource::produce(uint8_t* out, size_t size) {
  // Requests are cut to what is left, so the inner source is never asked for bytes past the
  // declared size, and once remaining_ is zero every call returns 0 without touching it.
  size = static_cast<size_t>(std::min<uint64_t>(size, remaining_));
  if (size == 0) return 0;
  size_t got = inner_->read(out, size);
  // A zero from the inner source before the declared size means its data ended short.
  if (got == 0) corrupt("a coder stream ends before its declared size");
  remaining_ -= got;
  return got;
}

std::unique_ptr<ByteSource> createDecoder(const Coder& coder, std::vector<std::unique_ptr<ByteSource>> inputs,
                                          uint64_t outSize, DecodeContext& context) {
  // BCJ2 reads four inputs and every other method one; a mismatch is reported as corrupt data,
  // while an unknown id is reported as unsupported.
  auto requireInputs = [&](size_t count) {
    if (inputs.size() != count) corrupt("compression method " + describeMethod(coder.methodId) + " with a wrong number of inputs");
  };
  switch (coder.methodId) {
    case method::kCopy:
      requireInputs(1);
      // Copy needs no decoder: the input source itself is the output.
      return std::move(inputs[0]);
    case method::kLzma:
      requireInputs(1);
      return makeLzmaDecoder(std::move(inputs[0]), coder.properties, outSize, context.limits);
    case method::kLzma2:
      requireInputs(1);
      return makeLzma2Decoder(std::move(inputs[0]), coder.properties, outSize, context.limits);
    case method::kBcjX86:
      requireInputs(1);
      return makeBcjX86Decoder(std::move(inputs[0]));
    case method::kBcj2:
      requireInputs(4);
      return makeBcj2Decoder(std::move(inputs), outSize);
    case method::kDeflate:
      requireInputs(1);
      return makeDeflateDecoder(std::move(inputs[0]));
    case method::kDeflate64:
      requireInputs(1);
      return makeDeflate64Decoder(std::move(inputs[0]));
    case method::kPpmd:
      requireInputs(1);
      return makePpmdDecoder(std::move(inputs[0]), coder.properties, outSize, context.limits);
    case method::kBZip2:
      requireInputs(1);
      return makeBZip2Decoder(std::move(inputs[0]), outSize);
    case method::kAes256Sha256:
      requireInputs(1);
      return makeAesDecoder(std::move(inputs[0]), coder.properties, context);
    default:
      // Any other filter id accepted by isSimpleFilter shares one factory, which gets the id to
      // choose its transform.
      if (isSimpleFilter(coder.methodId)) {
        requireInputs(1);
        return makeFilterDecoder(coder.methodId, std::move(inputs[0]), coder.properties);
      }
      unsupported("compression method " + describeMethod(coder.methodId));
  }
}

}  // namespace kox::sevenzip
