#include "archive/sevenzip/bzip2_decoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace kox::sevenzip {
namespace {

constexpr uint64_t kBlockMagic = 0x314159265359;
constexpr uint64_t kEndMagic = 0x177245385090;
constexpr unsigned kMaxCodeLength = 20;
constexpr unsigned kMaxGroups = 6;
constexpr unsigned kGroupSize = 50;
constexpr unsigned kMaxAlphabet = 258;
constexpr unsigned kMaxSelectors = 18002;
constexpr unsigned kTableBits = 10;

// BZip2 checks its data with the non-reflected CRC-32 (polynomial 04C11DB7),
// four bytes at a time: table k holds the CRC of a byte followed by k zeros.
using CrcTables = std::array<std::array<uint32_t, 256>, 4>;
constexpr CrcTables makeCrcTables() {
  CrcTables tables{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i << 24;
    for (int k = 0; k < 8; ++k) c = (c & 0x80000000) ? (c << 1) ^ 0x04C11DB7 : c << 1;
    tables[0][i] = c;
  }
  for (size_t k = 1; k < tables.size(); ++k)
    for (uint32_t i = 0; i < 256; ++i)
      tables[k][i] = (tables[k - 1][i] << 8) ^ tables[0][tables[k - 1][i] >> 24];
  return tables;
}
constexpr CrcTables kCrcTables = makeCrcTables();

uint32_t crcUpdate(uint32_t crc, const uint8_t* data, size_t size) {
  const auto& t = kCrcTables;
  for (; size >= 4; size -= 4, data += 4) {
    crc ^= uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 | uint32_t(data[2]) << 8 | data[3];
    crc = t[3][crc >> 24] ^ t[2][(crc >> 16) & 0xFF] ^ t[1][(crc >> 8) & 0xFF] ^ t[0][crc & 0xFF];
  }
  for (; size > 0; --size, ++data) crc = (crc << 8) ^ t[0][(crc >> 24) ^ *data];
  return crc;
}

// A canonical prefix code of lengths 1..20: codes up to kTableBits long come
// from one table lookup, longer ones from a walk over the lengths.
class PrefixCode {
 public:
  void build(const uint8_t* lengths, unsigned count) {
    unsigned perLength[kMaxCodeLength + 1] = {};
    for (unsigned i = 0; i < count; ++i) ++perLength[lengths[i]];
    unsigned code = 0, index = 0;
    for (unsigned length = 1; length <= kMaxCodeLength; ++length) {
      first_[length] = code;
      offset_[length] = index;
      count_[length] = perLength[length];
      index += perLength[length];
      code = (code + perLength[length]) << 1;
    }
    index = 0;
    for (unsigned length = 1; length <= kMaxCodeLength; ++length)
      for (unsigned symbol = 0; symbol < count; ++symbol)
        if (lengths[symbol] == length) sorted_[index++] = static_cast<uint16_t>(symbol);
    table_.fill(0);
    for (unsigned length = 1; length <= kTableBits; ++length) {
      for (unsigned k = 0; k < count_[length]; ++k) {
        unsigned c = first_[length] + k;
        if (c >= (1u << length)) break;  // an over-full code: caught when decoded
        unsigned shift = kTableBits - length;
        uint16_t entry = static_cast<uint16_t>(sorted_[offset_[length] + k] << 5 | length);
        for (unsigned fill = 0; fill < (1u << shift); ++fill) table_[(c << shift) | fill] = entry;
      }
    }
  }
  // `bits`: the next 20 input bits, most significant first. Returns the symbol
  // and its length, or length 0 for no code.
  uint32_t decode(uint32_t bits, unsigned& length) const {
    uint16_t entry = table_[bits >> (kMaxCodeLength - kTableBits)];
    if (entry != 0) {
      length = entry & 31;
      return entry >> 5;
    }
    for (unsigned l = kTableBits + 1; l <= kMaxCodeLength; ++l) {
      uint32_t code = bits >> (kMaxCodeLength - l);
      if (code - first_[l] < count_[l]) {
        length = l;
        return sorted_[offset_[l] + code - first_[l]];
      }
    }
    length = 0;
    return 0;
  }

 private:
  std::array<uint16_t, 1u << kTableBits> table_{};
  unsigned first_[kMaxCodeLength + 1] = {}, offset_[kMaxCodeLength + 1] = {}, count_[kMaxCodeLength + 1] = {};
  uint16_t sorted_[kMaxAlphabet] = {};
};

class BZip2Source : public DecoderSource {
 public:
  BZip2Source(std::unique_ptr<ByteSource> input, uint64_t outSize)
      : input_(std::move(input)), buffer_(*input_), outSize_(outSize) {}

 protected:
  size_t produce(uint8_t* out, size_t size) override {
    if (endChecked_) return 0;  // the declared size is all there is
    size_t done = 0, crcFrom = 0;
    while (done < size) {
      if (repeat_ > 0) {
        size_t n = std::min<size_t>(repeat_, size - done);
        std::memset(out + done, last_, n);
        done += n;
        repeat_ -= static_cast<unsigned>(n);
        continue;
      }
      if (remaining_ > 0) {
        done += unshuffle(out + done, size - done);
        continue;
      }
      if (inBlock_) {
        blockCrc_ = crcUpdate(blockCrc_, out + crcFrom, done - crcFrom);
        crcFrom = done;
        finishBlock();
      }
      if (!nextBlock()) break;
    }
    if (inBlock_) blockCrc_ = crcUpdate(blockCrc_, out + crcFrom, done - crcFrom);
    produced_ += done;
    // The caller stops reading at the declared size; the end of the stream,
    // its last block CRC and its combined CRC are checked here.
    if (produced_ == outSize_ && !endChecked_) {
      endChecked_ = true;
      checkEnd();
    }
    return done;
  }

 private:
  // The final run-length stage over the block's bytes: four equal bytes are
  // followed by a count of further copies.
  size_t unshuffle(uint8_t* out, size_t size) {
    size_t done = 0;
    uint32_t position = position_;
    uint8_t last = last_;
    unsigned run = run_;
    uint32_t remaining = remaining_;  // locals: stores to `out` may alias members
    const uint8_t* block = block_.data();
    while (done < size && remaining > 0) {
      uint8_t byte = block[position++];
      --remaining;
      if (run == 4) {
        run = 0;
        repeat_ = byte;
        break;
      }
      out[done++] = byte;
      if (run > 0 && byte == last) {
        ++run;
      } else {
        run = 1;
        last = byte;
      }
    }
    position_ = position;
    remaining_ = remaining;
    last_ = last;
    run_ = run;
    return done;
  }

  // The inverse transform: the block's bytes in order are one cycle through
  // `tt` from `start`, and every step waits on the memory read of the step
  // before. Two walks at once overlap those waits: one from the start writes
  // forward from the front of the buffer, one from an arbitrary position of
  // the cycle writes backward from its end, and each stops where the other
  // began; the second part is then turned around. Damaged data may link
  // several shorter cycles: the walks stay inside the buffer and whatever they
  // leave is filled by going on with the first, and the block CRC fails.
  void walk(uint32_t start, uint32_t size) {
    const uint32_t* tt = tt_.data();
    uint8_t* out = block_.data();
    const uint32_t middle = size / 2;
    uint32_t a = start, b = middle;
    uint32_t front = 0, back = size;
    while (back - front >= 2 && a != middle && b != start) {
      uint32_t ea = tt[a], eb = tt[b];
      out[front++] = static_cast<uint8_t>(ea);
      out[--back] = static_cast<uint8_t>(eb);
      a = ea >> 8;
      b = eb >> 8;
    }
    while (front < back && a != middle) {
      uint32_t ea = tt[a];
      out[front++] = static_cast<uint8_t>(ea);
      a = ea >> 8;
    }
    while (front < back && b != start) {
      uint32_t eb = tt[b];
      out[--back] = static_cast<uint8_t>(eb);
      b = eb >> 8;
    }
    std::reverse(out + back, out + size);
    // Only with damage: the rest, in an order of no meaning.
    while (front < back) {
      uint32_t ea = tt[a];
      out[front++] = static_cast<uint8_t>(ea);
      a = ea >> 8;
    }
  }

  void checkEnd() {
    if (!inStream_) return;
    if (inBlock_) {
      // A zero count after four equal bytes may still be pending.
      while (remaining_ > 0 && run_ == 4) {
        uint8_t count = block_[position_++];
        --remaining_;
        run_ = 0;
        if (count != 0) damaged("data is longer than declared");
      }
      if (remaining_ > 0 || repeat_ > 0) damaged("data is longer than declared");
      finishBlock();
    }
    uint64_t magic = take48();
    if (magic == kBlockMagic) damaged("data is longer than declared");
    if (magic != kEndMagic) damaged("end of stream missing");
    if (take(32) != streamCrc_) damaged("stream CRC mismatch");
    inStream_ = false;
    drop(bitCount_ % 8);
  }

  void finishBlock() {
    inBlock_ = false;
    uint32_t crc = ~blockCrc_;
    if (crc != expectedBlockCrc_) damaged("block CRC mismatch");
    streamCrc_ = ((streamCrc_ << 1) | (streamCrc_ >> 31)) ^ crc;
  }

  [[noreturn]] void damaged(const std::string& what) {
    corrupt("BZip2 " + what + " (coder input byte " + std::to_string(bytesTaken_ - bitCount_ / 8) + ")");
  }

  // Bits are taken most significant first from a left-aligned 64-bit word.
  // Refills whole bytes, as many as fit; past the end of the input zero bytes
  // are counted as phantoms, and using them is damage (see drop()).
  void need(unsigned count) {
    while (bitCount_ < count) {
      if (buffer_.available() == 0 && !buffer_.fill()) {
        ++phantomBytes_;
        bitCount_ += 8;
        continue;
      }
      const uint8_t* in = buffer_.cursor();
      size_t n = std::min<size_t>(buffer_.available(), (64 - bitCount_) / 8);
      for (size_t i = 0; i < n; ++i) {
        bits_ |= uint64_t(in[i]) << (56 - bitCount_);
        bitCount_ += 8;
      }
      buffer_.consume(n);
      bytesTaken_ += n;
    }
  }
  void drop(unsigned count) {
    bits_ <<= count;
    bitCount_ -= count;
    if (phantomBytes_ * 8 > bitCount_) damaged("data is truncated");
  }
  uint32_t take(unsigned count) {
    need(count);
    uint32_t value = static_cast<uint32_t>(bits_ >> (64 - count));
    drop(count);
    return value;
  }
  uint64_t take48() {
    uint64_t high = take(24);
    return high << 24 | take(24);
  }

  // Reads the next block header and data; false at the end of the data.
  bool nextBlock() {
    if (!inStream_) {
      if (!startStream()) return false;
    }
    uint64_t magic = take48();
    if (magic == kEndMagic) {
      uint32_t expected = take(32);
      if (expected != streamCrc_) damaged("stream CRC mismatch");
      inStream_ = false;
      drop(bitCount_ % 8);  // streams start on a byte boundary
      return nextBlock();
    }
    if (magic != kBlockMagic) damaged("block signature missing");
    readBlock();
    return true;
  }

  bool startStream() {
    // A stream follows a finished one only when there are more bytes.
    if (bitCount_ == phantomBytes_ * 8 && !buffer_.fill()) {
      if (streams_ == 0) corrupt("BZip2 data is empty");
      return false;
    }
    if (take(8) != 'B' || take(8) != 'Z' || take(8) != 'h') damaged("stream signature missing");
    unsigned level = take(8);
    if (level < '1' || level > '9') damaged("block size is invalid");
    maxBlock_ = (level - '0') * 100000;
    // The run-length stage turns at most 5 block bytes into 4 output bytes, so
    // the declared size also bounds the block.
    maxBlock_ = static_cast<uint32_t>(std::min<uint64_t>(maxBlock_, outSize_ + outSize_ / 4 + 8));
    if (tt_.size() < maxBlock_) {
      tt_.resize(maxBlock_);
      block_.resize(maxBlock_);
    }
    streamCrc_ = 0;
    inStream_ = true;
    ++streams_;
    return true;
  }

  void readBlock() {
    expectedBlockCrc_ = take(32);
    if (take(1) != 0) unsupported("randomised BZip2 blocks");
    uint32_t origin = take(24);

    // The byte values in use, in two levels of 16.
    uint8_t symbolToByte[256];
    unsigned inUse = 0;
    uint32_t ranges = take(16);
    for (unsigned r = 0; r < 16; ++r) {
      if (!(ranges & (0x8000 >> r))) continue;
      uint32_t values = take(16);
      for (unsigned v = 0; v < 16; ++v)
        if (values & (0x8000 >> v)) symbolToByte[inUse++] = static_cast<uint8_t>(r * 16 + v);
    }
    if (inUse == 0) damaged("block uses no byte values");
    const unsigned alphabet = inUse + 2;

    unsigned groups = take(3);
    if (groups < 2 || groups > kMaxGroups) damaged("number of Huffman tables is invalid");
    unsigned selectorCount = take(15);
    if (selectorCount == 0) damaged("block has no table selectors");
    uint8_t order[kMaxGroups];
    for (unsigned i = 0; i < groups; ++i) order[i] = static_cast<uint8_t>(i);
    selectors_.resize(std::min(selectorCount, kMaxSelectors));
    for (unsigned i = 0; i < selectorCount; ++i) {
      unsigned j = 0;
      while (take(1)) {
        if (++j >= groups) damaged("table selector is invalid");
      }
      uint8_t value = order[j];
      std::memmove(order + 1, order, j);
      order[0] = value;
      if (i < kMaxSelectors) selectors_[i] = value;
    }
    selectorCount = std::min(selectorCount, kMaxSelectors);

    for (unsigned t = 0; t < groups; ++t) {
      uint8_t lengths[kMaxAlphabet];
      int length = static_cast<int>(take(5));
      for (unsigned s = 0; s < alphabet; ++s) {
        while (true) {
          if (length < 1 || length > static_cast<int>(kMaxCodeLength)) damaged("code length is invalid");
          if (!take(1)) break;
          length += take(1) ? -1 : 1;
        }
        lengths[s] = static_cast<uint8_t>(length);
      }
      codes_[t].build(lengths, alphabet);
    }

    // Symbols: RUNA / RUNB spell a run of the front byte in bijective base 2,
    // others move a byte to the front; the last symbol ends the block.
    uint8_t front[256];
    for (unsigned i = 0; i < 256; ++i) front[i] = static_cast<uint8_t>(i);
    uint32_t counts[256] = {};
    uint32_t* tt = tt_.data();
    uint32_t size = 0, run = 0, runWeight = 1;
    unsigned groupLeft = 0, groupIndex = 0;
    const PrefixCode* code = nullptr;
    const unsigned endOfBlock = alphabet - 1;
    while (true) {
      if (groupLeft == 0) {
        if (groupIndex >= selectorCount) damaged("block runs past its table selectors");
        code = &codes_[selectors_[groupIndex++]];
        groupLeft = kGroupSize;
      }
      --groupLeft;
      need(kMaxCodeLength);
      unsigned length;
      uint32_t symbol = code->decode(static_cast<uint32_t>(bits_ >> (64 - kMaxCodeLength)), length);
      if (length == 0) damaged("Huffman code is invalid");
      drop(length);
      if (symbol <= 1) {
        if (runWeight > maxBlock_) damaged("run is too long");
        run += runWeight << symbol;
        runWeight <<= 1;
        continue;
      }
      if (run > 0) {
        if (run > maxBlock_ - size) damaged("block is larger than its stream allows");
        uint8_t byte = symbolToByte[front[0]];
        counts[byte] += run;
        std::fill(tt + size, tt + size + run, byte);
        size += run;
        run = 0;
        runWeight = 1;
      }
      if (symbol == endOfBlock) break;
      unsigned index = symbol - 1;
      uint8_t value = front[index];
      if (std::endian::native == std::endian::little && index < 8) {
        // Most moves are short: shift bytes 0..index-1 up by one within one word.
        uint64_t word;
        std::memcpy(&word, front, 8);
        const uint64_t moved = (uint64_t(2) << (8 * index + 7)) - 1;  // bytes 0..index
        word = ((word << 8) & moved) | (word & ~moved) | value;
        std::memcpy(front, &word, 8);
      } else {
        std::memmove(front + 1, front, index);
        front[0] = value;
      }
      if (size >= maxBlock_) damaged("block is larger than its stream allows");
      uint8_t byte = symbolToByte[value];
      ++counts[byte];
      tt[size++] = byte;
    }
    if (origin >= size) damaged("block origin is out of range");

    // Inverse transform: link every position to its successor.
    uint32_t start[256];
    uint32_t sum = 0;
    for (unsigned b = 0; b < 256; ++b) {
      start[b] = sum;
      sum += counts[b];
    }
    for (uint32_t i = 0; i < size; ++i) {
      uint8_t byte = static_cast<uint8_t>(tt[i]);
      tt[start[byte]++] |= i << 8;
    }
    walk(tt[origin] >> 8, size);
    position_ = 0;
    remaining_ = size;
    run_ = 0;
    repeat_ = 0;
    blockCrc_ = 0xFFFFFFFF;
    inBlock_ = true;
  }

  std::unique_ptr<ByteSource> input_;
  InputBuffer buffer_;
  uint64_t outSize_;
  uint64_t bits_ = 0;
  unsigned bitCount_ = 0;
  unsigned phantomBytes_ = 0;
  uint64_t bytesTaken_ = 0;
  uint32_t maxBlock_ = 0;
  std::vector<uint32_t> tt_;
  std::vector<uint8_t> block_;  // the block's bytes in order, before the run-length stage
  std::vector<uint8_t> selectors_;
  PrefixCode codes_[kMaxGroups];
  bool inStream_ = false, inBlock_ = false, endChecked_ = false;
  uint64_t produced_ = 0;
  unsigned streams_ = 0;
  uint32_t streamCrc_ = 0, blockCrc_ = 0, expectedBlockCrc_ = 0;
  uint32_t position_ = 0, remaining_ = 0;
  uint8_t last_ = 0;
  unsigned run_ = 0, repeat_ = 0;
};

}  // namespace

std::unique_ptr<ByteSource> makeBZip2Decoder(std::unique_ptr<ByteSource> input, uint64_t outSize) {
  return std::make_unique<BZip2Source>(std::move(input), outSize);
}

}  // namespace kox::sevenzip
