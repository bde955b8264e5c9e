/*
 * Decodes raw Deflate and Deflate64 data as a pull source. produce() serves bytes from a circular
 * window, and once every decoded byte has been served it decodes more; it first rewinds to the
 * start if the window is full, leaving older bytes in place as history for matches. decodeUntil()
 * runs a state machine of block header, stored copy and Huffman decoding. A match that outlives
 * one call carries over in matchDistance_ and matchRemaining_.
 */
#include "archive/sevenzip/deflate_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace kox::sevenzip {
namespace {

// This is the longest code in either format, so every lookup table has 2^15 entries.
constexpr unsigned kMaxBits = 15;
// Twice the longest distance (32 KiB in Deflate, 64 KiB in Deflate64).
constexpr size_t kWindowSize = 1 << 16;
constexpr size_t kWindowSize64 = 1 << 17;
// Length symbols 257..285 index these tables from 0; for example, symbol 265 gives base 11 plus
// one extra bit, so 11 or 12.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Codes 30 and 31 exist only in Deflate64.
constexpr uint32_t kDistanceBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,    33,
                                        49,   65,   97,   129,  193,  257,   385,   513,   769,   1025,  1537,
                                        2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr uint8_t kDistanceExtra[32] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6,
                                        7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
// This is the order in which the code-length alphabet's lengths are sent; lengths not sent stay 0.
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// A canonical Huffman code as a table indexed by the next 15 input bits
// (least significant bit first): symbol << 4 | code length, 0 for no code.
class HuffmanTable {
 public:
  void build(const uint8_t* lengths, size_t count) {
    // Entries left at 0 mark bit patterns with no code; each real entry has length 1 or more, so
    // it is never 0.
    table_.assign(size_t(1) << kMaxBits, 0);
    unsigned perLength[kMaxBits + 1] = {};
    for (size_t i = 0; i < count; ++i) ++perLength[lengths[i]];
    perLength[0] = 0;
    unsigned nextCode[kMaxBits + 2] = {};
    // left counts the code slots still free; it doubles at each length and drops by that length's
    // codes, so a negative value means too many codes. Incomplete codes pass and leave 0 entries.
    int left = 1;
    for (unsigned bits = 1; bits <= kMaxBits; ++bits) {
      left = left * 2 - static_cast<int>(perLength[bits]);
      if (left < 0) corrupt("an over-subscribed Deflate code");
      nextCode[bits + 1] = (nextCode[bits] + perLength[bits]) << 1;
    }
    for (size_t symbol = 0; symbol < count; ++symbol) {
      unsigned length = lengths[symbol];
      if (length == 0) continue;
      unsigned code = nextCode[length]++;
      unsigned reversed = 0;
      // Codes are sent most significant bit first but read least significant first, so the code is
      // reversed and stored at every index whose low bits match: code 01 of length 2 reverses to 2
      // and fills 2, 6, 10 and so on.
      for (unsigned i = 0; i < length; ++i) reversed |= ((code >> i) & 1) << (length - 1 - i);
      for (unsigned fill = reversed; fill < table_.size(); fill += 1u << length)
        table_[fill] = static_cast<uint16_t>(symbol << 4 | length);
    }
  }
  uint16_t lookup(unsigned bits) const { return table_[bits]; }

 private:
  std::vector<uint16_t> table_;
};

class DeflateSource : public DecoderSource {
 public:
  DeflateSource(std::unique_ptr<ByteSource> input, bool deflate64)
      : input_(std::move(input)),
        buffer_(*input_),
        deflate64_(deflate64),
        windowSize_(deflate64 ? kWindowSize64 : kWindowSize),
        window_(windowSize_) {}

 protected:
  size_t produce(uint8_t* out, size_t size) override {
    // Everything decoded has been served. Only a full window rewinds, and the bytes it held stay
    // as history.
    if (readPosition_ == position_) {
      if (position_ == windowSize_) position_ = readPosition_ = 0;
      decodeUntil(windowSize_);
      // Still nothing means the final block has ended; every later call also returns 0.
      if (readPosition_ == position_) return 0;
    }
    size_t count = std::min(size, position_ - readPosition_);
    std::memcpy(out, window_.data() + readPosition_, count);
    readPosition_ += count;
    return count;
  }

 private:
  enum class Stage { BlockHeader, Stored, Huffman, Done };

  // Bits are taken least significant first. At the end of the input zero
  // bits are supplied so a table lookup can peek; using them is corrupt.
  void need(unsigned count) {
    // Reading one byte per round keeps bitCount_ at most count + 7, which fits the 64-bit buffer.
    while (bitCount_ < count) {
      uint64_t byte = 0;
      if (buffer_.fill()) {
        byte = *buffer_.cursor();
        buffer_.consume(1);
      } else {
        // A phantom zero byte lets a 15-bit lookup peek past the end; drop() reports truncation
        // once consumed bits reach into phantom bytes.
        ++phantomBytes_;
      }
      bits_ |= byte << bitCount_;
      bitCount_ += 8;
    }
  }
  void drop(unsigned count) {
    bits_ >>= count;
    bitCount_ -= count;
    if (phantomBytes_ * 8 > bitCount_) corrupt("the Deflate data is truncated");
  }
  unsigned take(unsigned count) {
    need(count);
    unsigned value = static_cast<unsigned>(bits_ & ((uint64_t(1) << count) - 1));
    drop(count);
    return value;
  }
  unsigned decodeSymbol(const HuffmanTable& table) {
    need(kMaxBits);
    uint16_t entry = table.lookup(static_cast<unsigned>(bits_ & ((1u << kMaxBits) - 1)));
    if (entry == 0) corrupt("an invalid Deflate code");
    drop(entry & 15);
    return entry >> 4;
  }

  void readBlockHeader() {
    if (finalBlock_) {
      stage_ = Stage::Done;
      return;
    }
    finalBlock_ = take(1) != 0;
    unsigned type = take(2);
    if (type == 0) {
      // Stored data starts on a byte boundary, after which LEN and its ones' complement follow.
      drop(bitCount_ % 8);  // to the byte boundary
      unsigned length = take(16);
      unsigned complement = take(16);
      if ((length ^ 0xFFFF) != complement) corrupt("a bad Deflate stored block length");
      storedRemaining_ = length;
      stage_ = Stage::Stored;
    } else if (type == 1) {
      // The fixed code includes all 32 distance codes, so Huffman decoding must still reject 30
      // and 31 in plain Deflate.
      uint8_t lengths[288 + 32];
      std::fill(lengths, lengths + 144, 8);
      std::fill(lengths + 144, lengths + 256, 9);
      std::fill(lengths + 256, lengths + 280, 7);
      std::fill(lengths + 280, lengths + 288, 8);
      std::fill(lengths + 288, lengths + 320, 5);
      literals_.build(lengths, 288);
      distances_.build(lengths + 288, 32);
      stage_ = Stage::Huffman;
    } else if (type == 2) {
      readDynamicTables();
      stage_ = Stage::Huffman;
    } else {
      corrupt("a reserved Deflate block type");
    }
  }

  void readDynamicTables() {
    unsigned literalCount = take(5) + 257;
    unsigned distanceCount = take(5) + 1;
    unsigned codeLengthCount = take(4) + 4;
    // These bounds keep literalCount + distanceCount within the 286 + 32 lengths array.
    if (literalCount > 286 || distanceCount > (deflate64_ ? 32u : 30u)) corrupt("too many Deflate codes");
    uint8_t codeLengths[19] = {};
    for (unsigned i = 0; i < codeLengthCount; ++i) codeLengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(take(3));
    HuffmanTable lengthCode;
    lengthCode.build(codeLengths, 19);
    uint8_t lengths[286 + 32] = {};
    unsigned total = literalCount + distanceCount;
    // One sequence covers literal and distance lengths, so a repeat may cross from one into the
    // other: 16 repeats the previous length 3..6 times, 17 writes 3..10 zeros and 18 writes
    // 11..138 zeros.
    for (unsigned i = 0; i < total;) {
      unsigned symbol = decodeSymbol(lengthCode);
      if (symbol < 16) {
        lengths[i++] = static_cast<uint8_t>(symbol);
        continue;
      }
      unsigned repeat;
      uint8_t value = 0;
      if (symbol == 16) {
        if (i == 0) corrupt("a Deflate length repeat without a previous length");
        value = lengths[i - 1];
        repeat = 3 + take(2);
      } else if (symbol == 17) {
        repeat = 3 + take(3);
      } else {
        repeat = 11 + take(7);
      }
      if (i + repeat > total) corrupt("Deflate code lengths overflow");
      std::fill(lengths + i, lengths + i + repeat, value);
      i += repeat;
    }
    if (lengths[256] == 0) corrupt("a Deflate block without an end code");
    literals_.build(lengths, literalCount);
    distances_.build(lengths + literalCount, distanceCount);
  }

  void copyMatch(size_t limit) {
    while (matchRemaining_ > 0 && position_ < limit) {
      // The window size is a power of two, so the mask wraps the difference; at position 5 with
      // distance 10 in a 65536-byte window, the source is 65531. Copying byte by byte lets a match
      // overlap its own output.
      window_[position_] = window_[(position_ - matchDistance_) & (windowSize_ - 1)];
      ++position_;
      --matchRemaining_;
    }
  }

  void decodeUntil(size_t limit) {
    while (position_ < limit) {
      if (matchRemaining_ > 0) {
        // A match cut off at the limit resumes here after the window has been served and rewound.
        copyMatch(limit);
        continue;
      }
      switch (stage_) {
        case Stage::Done:
          return;
        case Stage::BlockHeader:
          readBlockHeader();
          break;
        case Stage::Stored: {
          if (storedRemaining_ == 0) {
            stage_ = Stage::BlockHeader;
            break;
          }
          // Bits left in the bit buffer are whole bytes after the alignment.
          if (bitCount_ >= 8) {
            window_[position_++] = static_cast<uint8_t>(take(8));
            --storedRemaining_;
            ++produced_;
            break;
          }
          // With the bit buffer empty, bytes are copied straight from the input, bounded by the
          // block, the window limit and what the buffer holds.
          if (!buffer_.fill()) corrupt("the Deflate data is truncated");
          size_t count = std::min({static_cast<size_t>(storedRemaining_), limit - position_, buffer_.available()});
          std::memcpy(window_.data() + position_, buffer_.cursor(), count);
          buffer_.consume(count);
          position_ += count;
          storedRemaining_ -= static_cast<unsigned>(count);
          produced_ += count;
          break;
        }
        case Stage::Huffman: {
          unsigned symbol = decodeSymbol(literals_);
          if (symbol < 256) {
            window_[position_++] = static_cast<uint8_t>(symbol);
            ++produced_;
          } else if (symbol == 256) {
            stage_ = Stage::BlockHeader;
          } else {
            symbol -= 257;
            // Symbols 286 and 287 occur in the fixed code but carry no length.
            if (symbol >= 29) corrupt("an invalid Deflate length code");
            // Deflate64 gives the last length code 16 extra bits from 3.
            unsigned length = deflate64_ && symbol == 28 ? 3 + take(16) : kLengthBase[symbol] + take(kLengthExtra[symbol]);
            unsigned distanceCode = decodeSymbol(distances_);
            if (distanceCode >= (deflate64_ ? 32u : 30u)) corrupt("an invalid Deflate distance code");
            unsigned distance = kDistanceBase[distanceCode] + take(kDistanceExtra[distanceCode]);
            // produced_ already counts the bytes of any pending match, so the check includes bytes
            // still to be copied.
            if (distance > produced_) corrupt("a Deflate distance before the start of the data");
            matchDistance_ = distance;
            matchRemaining_ = length;
            produced_ += length;
          }
          break;
        }
      }
    }
  }

  std::unique_ptr<ByteSource> input_;
  InputBuffer buffer_;
  bool deflate64_;
  size_t windowSize_;
  std::vector<uint8_t> window_;
  // The invariant is readPosition_ <= position_ <= windowSize_; the bytes between the two are
  // decoded but not yet served.
  size_t position_ = 0, readPosition_ = 0;
  uint64_t bits_ = 0;
  unsigned bitCount_ = 0;
  unsigned phantomBytes_ = 0;
  Stage stage_ = Stage::BlockHeader;
  bool finalBlock_ = false;
  unsigned storedRemaining_ = 0;
  HuffmanTable literals_, distances_;
  size_t matchDistance_ = 0;
  unsigned matchRemaining_ = 0;
  // This is the total output so far, used only to reject distances that reach before the first
  // byte.
  uint64_t produced_ = 0;
};

}  // namespace

// Plain Deflate uses a 64 KiB window and distance codes 0..29, and length symbol 285 always means
// 258.
std::unique_ptr<ByteSource> makeDeflateDecoder(std::unique_ptr<ByteSource> input) {
  return std::make_unique<DeflateSource>(std::move(input), false);
}

// Deflate64 uses a 128 KiB window, accepts distance codes 30 and 31, and gives length symbol 285
// 16 extra bits.
std::unique_ptr<ByteSource> makeDeflate64Decoder(std::unique_ptr<ByteSource> input) {
  return std::make_unique<DeflateSource>(std::move(input), true);
}

}  // namespace kox::sevenzip
