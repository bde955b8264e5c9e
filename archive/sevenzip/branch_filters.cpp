#include "archive/sevenzip/branch_filters.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "archive/sevenzip/database.h"

namespace kox::sevenzip {
namespace {

bool isAddressTopByte(uint8_t b) { return b == 0x00 || b == 0xFF; }

// For a mask of unconverted opcodes among the previous three bytes: whether a
// candidate may still be converted, and which operand byte must then be
// checked (counted from the operand's end).
constexpr bool kMaskAllows[8] = {true, true, true, false, true, false, false, false};
constexpr unsigned kMaskByte[8] = {0, 1, 2, 2, 3, 3, 3, 3};

}  // namespace

size_t X86BranchDecoder::convert(uint8_t* data, size_t size, uint32_t position) {
  if (size < 5) return 0;
  const size_t end = size - 4;  // a candidate needs its 4 operand bytes
  // Distance from the last opcode seen to the current one; the carried mask
  // refers to the position just before data[0].
  size_t lastOpcode = SIZE_MAX;  // "one before data[0]"
  uint32_t mask = mask_;
  size_t i = 0;
  while (true) {
    while (i < end && (data[i] & 0xFE) != 0xE8) ++i;
    if (i >= end) break;
    size_t distance = i - lastOpcode;  // wraps to i + 1 for the carried state
    if (distance > 3) {
      mask = 0;
    } else {
      mask = (mask << (distance - 1)) & 7;
      if (mask != 0 && (!kMaskAllows[mask] || isAddressTopByte(data[i + 4 - kMaskByte[mask]]))) {
        // Not an instruction start: remember it and look on from the next byte.
        lastOpcode = i;
        mask = ((mask << 1) & 7) | 1;
        ++i;
        continue;
      }
    }
    lastOpcode = i;
    if (!isAddressTopByte(data[i + 4])) {
      mask = ((mask << 1) & 7) | 1;
      ++i;
      continue;
    }
    uint32_t value = uint32_t(data[i + 1]) | uint32_t(data[i + 2]) << 8 | uint32_t(data[i + 3]) << 16 |
                     uint32_t(data[i + 4]) << 24;
    const uint32_t nextInstruction = position + static_cast<uint32_t>(i) + 5;
    uint32_t target;
    while (true) {
      target = value - nextInstruction;
      if (mask == 0) break;
      unsigned shift = kMaskByte[mask] * 8;
      if (!isAddressTopByte(static_cast<uint8_t>(target >> (24 - shift)))) break;
      value = target ^ ((1u << (32 - shift)) - 1);
    }
    // Bit 24 of the target decides the sign-extended top byte.
    data[i + 4] = (target >> 24) & 1 ? 0xFF : 0x00;
    data[i + 3] = static_cast<uint8_t>(target >> 16);
    data[i + 2] = static_cast<uint8_t>(target >> 8);
    data[i + 1] = static_cast<uint8_t>(target);
    i += 5;
  }
  size_t distance = i - lastOpcode;
  mask_ = distance > 3 ? 0 : (mask << (distance - 1)) & 7;
  return i;
}

namespace {

// Runs an in-place converter over a 64 KiB buffer; the tail a converter
// leaves for later moves to the front and waits for more data.
class ConverterSource : public DecoderSource {
 public:
  ConverterSource(std::unique_ptr<ByteSource> input, std::unique_ptr<InPlaceConverter> converter,
                  uint32_t startPosition = 0)
      : input_(std::move(input)), converter_(std::move(converter)), buffer_(1 << 16), position_(startPosition) {}

 protected:
  size_t produce(uint8_t* out, size_t size) override {
    if (ready_ == 0) {
      // Keep the unconverted tail, read more behind it, convert.
      std::memmove(buffer_.data(), buffer_.data() + start_, filled_ - start_);
      filled_ -= start_;
      start_ = 0;
      while (!ended_ && filled_ < buffer_.size()) {
        size_t got = input_->read(buffer_.data() + filled_, buffer_.size() - filled_);
        if (got == 0) ended_ = true;
        filled_ += got;
      }
      ready_ = converter_->convert(buffer_.data(), filled_, position_);
      if (ended_) ready_ = filled_;  // the last few bytes pass unchanged
      if (ready_ == 0) return 0;
    }
    size_t count = std::min(size, ready_);
    std::memcpy(out, buffer_.data() + start_, count);
    start_ += count;
    ready_ -= count;
    position_ += static_cast<uint32_t>(count);
    return count;
  }

 private:
  std::unique_ptr<ByteSource> input_;
  std::unique_ptr<InPlaceConverter> converter_;
  std::vector<uint8_t> buffer_;
  size_t start_ = 0, filled_ = 0, ready_ = 0;
  uint32_t position_;
  bool ended_ = false;
};

class Bcj2Source : public DecoderSource {
 public:
  Bcj2Source(std::vector<std::unique_ptr<ByteSource>> inputs, uint64_t outSize)
      : inputs_(std::move(inputs)),
        main_(*inputs_[0]),
        call_(*inputs_[1], 1 << 12),
        jump_(*inputs_[2], 1 << 12),
        rangeInput_(*inputs_[3], 1 << 12),
        remaining_(outSize) {
    std::fill(std::begin(probabilities_), std::end(probabilities_), uint16_t(1024));
  }

 protected:
  size_t produce(uint8_t* out, size_t size) override {
    if (!started_) {
      started_ = true;
      for (int i = 0; i < 5; ++i) code_ = (code_ << 8) | rangeInput_.readByte();
    }
    size_t done = 0;
    while (done < size) {
      if (pendingCount_ > 0) {
        out[done++] = pending_[4 - pendingCount_];
        --pendingCount_;
        continue;
      }
      if (remaining_ == 0) break;
      if (decisionPending_) {
        decisionPending_ = false;
        decideBranch();
        continue;
      }
      if (!main_.fill()) corrupt("the BCJ2 main stream ends early");
      // Copy plain bytes up to and including the next branch opcode.
      const uint8_t* in = main_.cursor();
      size_t count = std::min({main_.available(), size - done, static_cast<size_t>(std::min<uint64_t>(remaining_, SIZE_MAX))});
      size_t i = 0;
      uint8_t prev = previousByte_;
      while (i < count) {
        uint8_t b = in[i++];
        bool branch = (b & 0xFE) == 0xE8 || (prev == 0x0F && (b & 0xF0) == 0x80);
        if (branch) {
          decisionPending_ = true;
          opcode_ = b;
          byteBeforeOpcode_ = prev;
          prev = b;
          break;
        }
        prev = b;
      }
      std::memcpy(out + done, in, i);
      main_.consume(i);
      done += i;
      remaining_ -= i;
      position_ += static_cast<uint32_t>(i);
      previousByte_ = prev;
    }
    return done;
  }

 private:
  unsigned decodeBit(uint16_t& p) {
    uint32_t bound = (range_ >> 11) * p;
    unsigned bit;
    if (code_ < bound) {
      range_ = bound;
      p = static_cast<uint16_t>(p + ((2048 - p) >> 5));
      bit = 0;
    } else {
      range_ -= bound;
      code_ -= bound;
      p = static_cast<uint16_t>(p - (p >> 5));
      bit = 1;
    }
    if (range_ < (1u << 24)) {
      range_ <<= 8;
      code_ = (code_ << 8) | rangeInput_.readByte();
    }
    return bit;
  }

  void decideBranch() {
    uint16_t& p = opcode_ == 0xE8   ? probabilities_[byteBeforeOpcode_]
                  : opcode_ == 0xE9 ? probabilities_[256]
                                    : probabilities_[257];
    if (decodeBit(p) == 0) return;  // the operand was left in the main stream
    InputBuffer& source = opcode_ == 0xE8 ? call_ : jump_;
    uint8_t bytes[4];
    source.readBytes(bytes, 4);
    uint32_t absolute = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    if (remaining_ < 4) corrupt("a BCJ2 branch target crosses the end of the data");
    uint32_t relative = absolute - (position_ + 4);
    for (int i = 0; i < 4; ++i) pending_[i] = static_cast<uint8_t>(relative >> (8 * i));
    pendingCount_ = 4;
    remaining_ -= 4;
    position_ += 4;
    previousByte_ = static_cast<uint8_t>(relative >> 24);
  }

  std::vector<std::unique_ptr<ByteSource>> inputs_;
  InputBuffer main_, call_, jump_, rangeInput_;
  uint64_t remaining_;
  uint16_t probabilities_[258];
  uint32_t range_ = 0xFFFFFFFF, code_ = 0;
  uint32_t position_ = 0;
  uint8_t previousByte_ = 0, opcode_ = 0, byteBeforeOpcode_ = 0;
  uint8_t pending_[4] = {};
  int pendingCount_ = 0;
  bool decisionPending_ = false;
  bool started_ = false;
};

}  // namespace

namespace {

uint32_t load32le(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint32_t load32be(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void store32le(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void store32be(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// ARM: BL instructions (condition "always", opcode byte EB), 4-byte aligned;
// the encoder stored target / 4 where the instruction holds offset / 4, and
// the ARM program counter reads 8 bytes ahead.
class ArmDecoder : public InPlaceConverter {
 public:
  size_t convert(uint8_t* data, size_t size, uint32_t position) override {
    size &= ~size_t(3);
    for (size_t i = 0; i < size; i += 4) {
      if (data[i + 3] != 0xEB) continue;
      uint32_t target = (uint32_t(data[i]) | uint32_t(data[i + 1]) << 8 | uint32_t(data[i + 2]) << 16) << 2;
      uint32_t offset = (target - (position + static_cast<uint32_t>(i) + 8)) >> 2;
      data[i] = static_cast<uint8_t>(offset);
      data[i + 1] = static_cast<uint8_t>(offset >> 8);
      data[i + 2] = static_cast<uint8_t>(offset >> 16);
    }
    return size;
  }
};

// Thumb: the two halves of a BL pair (F000 / F800 prefixes), 2-byte aligned,
// a 22-bit halfword offset split 11 / 11 over them; the program counter reads
// 4 bytes ahead.
class ArmThumbDecoder : public InPlaceConverter {
 public:
  size_t convert(uint8_t* data, size_t size, uint32_t position) override {
    if (size < 4) return 0;
    size_t i = 0;
    for (; i + 4 <= size; i += 2) {
      if ((data[i + 1] & 0xF8) != 0xF0 || (data[i + 3] & 0xF8) != 0xF8) continue;
      uint32_t high = uint32_t(data[i + 1] & 7) << 8 | data[i];
      uint32_t low = uint32_t(data[i + 3] & 7) << 8 | data[i + 2];
      uint32_t target = (high << 11 | low) << 1;
      uint32_t offset = (target - (position + static_cast<uint32_t>(i) + 4)) >> 1;
      data[i + 1] = static_cast<uint8_t>(0xF0 | ((offset >> 19) & 7));
      data[i] = static_cast<uint8_t>(offset >> 11);
      data[i + 3] = static_cast<uint8_t>(0xF8 | ((offset >> 8) & 7));
      data[i + 2] = static_cast<uint8_t>(offset);
      i += 2;
    }
    return i;
  }
};

// ARM64: BL (26-bit word offset) always; ADRP (21-bit page offset) only
// when the encoded value fits 18 signed bits, which keeps data that merely
// looks like ADRP mostly untouched. The start position may be moved by the
// coder properties.
class Arm64Decoder : public InPlaceConverter {
 public:
  size_t convert(uint8_t* data, size_t size, uint32_t position) override {
    size &= ~size_t(3);
    for (size_t i = 0; i < size; i += 4) {
      uint32_t instruction = load32le(data + i);
      uint32_t pc = position + static_cast<uint32_t>(i);
      if ((instruction >> 26) == 0x25) {
        uint32_t offset = (instruction - (pc >> 2)) & 0x03FFFFFF;
        store32le(data + i, 0x94000000 | offset);
      } else if ((instruction & 0x9F000000) == 0x90000000) {
        uint32_t page = ((instruction >> 29) & 3) | ((instruction >> 3) & 0x1FFFFC);
        if (((page + 0x20000) & 0x1C0000) != 0) continue;
        page -= pc >> 12;
        uint32_t signBits = (page & 0x20000) ? 0x00E00000 : 0;
        store32le(data + i, (instruction & 0x9000001F) | (page & 3) << 29 | (page & 0x3FFFC) << 3 | signBits);
      }
    }
    return size;
  }
};

// PowerPC (big-endian): "bl" (opcode 18 with AA=0, LK=1), 26-bit byte offset.
class PpcDecoder : public InPlaceConverter {
 public:
  size_t convert(uint8_t* data, size_t size, uint32_t position) override {
    size &= ~size_t(3);
    for (size_t i = 0; i < size; i += 4) {
      if ((data[i] >> 2) != 0x12 || (data[i + 3] & 3) != 1) continue;
      uint32_t target = load32be(data + i) & 0x03FFFFFC;
      uint32_t offset = target - (position + static_cast<uint32_t>(i));
      store32be(data + i, 0x48000000 | (offset & 0x03FFFFFC) | 1);
    }
    return size;
  }
};

// SPARC: "call" with a 30-bit word displacement whose top bits are a sign
// extension (only those the encoder converted, 23 significant bits).
class SparcDecoder : public InPlaceConverter {
 public:
  size_t convert(uint8_t* data, size_t size, uint32_t position) override {
    size &= ~size_t(3);
    for (size_t i = 0; i < size; i += 4) {
      bool positive = data[i] == 0x40 && (data[i + 1] & 0xC0) == 0x00;
      bool negative = data[i] == 0x7F && (data[i + 1] & 0xC0) == 0xC0;
      if (!positive && !negative) continue;
      uint32_t target = load32be(data + i) << 2;
      uint32_t offset = (target - (position + static_cast<uint32_t>(i))) >> 2;
      uint32_t sign = (offset >> 22) & 1;
      offset = ((0u - sign) << 22 & 0x3FFFFFFF) | (offset & 0x3FFFFF) | 0x40000000;
      store32be(data + i, offset);
    }
    return size;
  }
};

// IA-64: 16-byte bundles of a 5-bit template and three 41-bit slots; the
// template tells which slots may hold a branch (IP-relative "br.call" and
// friends, opcode 5 with btype 0), whose 21-bit immediate counts bundles.
class Ia64Decoder : public InPlaceConverter {
 public:
  size_t convert(uint8_t* data, size_t size, uint32_t position) override {
    static constexpr uint8_t kBranchSlots[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                 4, 4, 6, 6, 0, 0, 7, 7, 4, 4, 0, 0, 4, 4, 0, 0};
    size &= ~size_t(15);
    for (size_t i = 0; i < size; i += 16) {
      unsigned slots = kBranchSlots[data[i] & 0x1F];
      for (unsigned slot = 0; slot < 3; ++slot) {
        if (((slots >> slot) & 1) == 0) continue;
        unsigned bitPosition = 5 + 41 * slot;
        unsigned byteIndex = bitPosition >> 3, shift = bitPosition & 7;
        uint64_t raw = 0;
        for (unsigned j = 0; j < 6; ++j) raw |= uint64_t(data[i + byteIndex + j]) << (8 * j);
        uint64_t slotBits = raw >> shift;
        if (((slotBits >> 37) & 0xF) != 0x5 || ((slotBits >> 9) & 0x7) != 0) continue;
        uint32_t target = static_cast<uint32_t>((slotBits >> 13) & 0xFFFFF) | (static_cast<uint32_t>(slotBits >> 36) & 1) << 20;
        target <<= 4;
        uint32_t offset = (target - (position + static_cast<uint32_t>(i))) >> 4;
        slotBits &= ~(uint64_t(0x8FFFFF) << 13);
        slotBits |= uint64_t(offset & 0xFFFFF) << 13;
        slotBits |= uint64_t(offset & 0x100000) << (36 - 20);
        raw = (raw & ((uint64_t(1) << shift) - 1)) | (slotBits << shift);
        for (unsigned j = 0; j < 6; ++j) data[i + byteIndex + j] = static_cast<uint8_t>(raw >> (8 * j));
      }
    }
    return size;
  }
};

// RISC-V: JAL with rd = ra or t0 (20-bit immediate stored as a big-endian
// absolute address), and AUIPC + a following 32-bit instruction that reads
// AUIPC's rd: the encoder rewrites such a pair into an AUIPC with rd = sp
// holding the partner's low 20 bits, followed by the big-endian absolute
// address. Byte patterns that merely look like that form were swapped
// reversibly by the encoder and are swapped back here.
class RiscVDecoder : public InPlaceConverter {
 public:
  size_t convert(uint8_t* data, size_t size, uint32_t position) override {
    if (size < 8) return 0;
    const size_t last = size - 8;
    size_t i = 0;
    while (i <= last) {
      const uint32_t pc = position + static_cast<uint32_t>(i);
      if (data[i] == 0xEF) {
        if ((data[i + 1] & 0x0D) != 0) {  // rd is neither x1 nor x5
          i += 2;
          continue;
        }
        uint32_t absolute = uint32_t(data[i + 1] >> 4) << 17 | uint32_t(data[i + 2]) << 9 | uint32_t(data[i + 3]) << 1;
        uint32_t offset = absolute - pc;
        // J-type immediate: [20|10:1|11|19:12] in bits 31..12.
        uint32_t immediate = ((offset >> 20) & 1) << 19 | ((offset >> 1) & 0x3FF) << 9 | ((offset >> 11) & 1) << 8 |
                             ((offset >> 12) & 0xFF);
        uint32_t instruction = (load32le(data + i) & 0xFFF) | immediate << 12;
        store32le(data + i, instruction);
        i += 4;
        continue;
      }
      if ((data[i] & 0x7F) != 0x17) {
        i += 2;
        continue;
      }
      uint32_t auipc = load32le(data + i);
      uint32_t rd = (auipc >> 7) & 0x1F;
      uint32_t second;
      if (rd != 0 && rd != 2) {
        // A plain pair here was an encoder-side look-alike of the special form.
        second = load32le(data + i + 4);
        bool pair = ((second >> 15) & 0x1F) == rd && (second & 3) == 3;
        if (!pair) {
          i += 6;
          continue;
        }
        uint32_t swapped = (auipc & 0xFFFFF000) + (second >> 20);
        auipc = 0x17 | (2u << 7) | (second << 12);
        second = swapped;
      } else {
        uint32_t partnerRs1 = auipc >> 27;
        bool special = rd == 2 && ((auipc >> 12) & 3) == 3 && partnerRs1 != 0 && partnerRs1 != 2;
        if (!special) {
          i += 4;
          continue;
        }
        uint32_t offset = load32be(data + i + 4) - pc;
        second = (auipc >> 12) | (offset << 20);
        // The partner's 12-bit immediate is signed: round the upper part.
        auipc = 0x17 | (partnerRs1 << 7) | ((offset + 0x800) & 0xFFFFF000);
      }
      store32le(data + i, auipc);
      store32le(data + i + 4, second);
      i += 8;
    }
    return i;
  }
};

// Delta: each byte was stored as its difference to the byte `distance` before.
class DeltaDecoder : public InPlaceConverter {
 public:
  explicit DeltaDecoder(unsigned distance) : distance_(distance) {}
  size_t convert(uint8_t* data, size_t size, uint32_t) override {
    for (size_t i = 0; i < size; ++i) {
      uint8_t value = static_cast<uint8_t>(data[i] + history_[(index_ - distance_) & 0xFF]);
      history_[index_ & 0xFF] = value;
      ++index_;
      data[i] = value;
    }
    return size;
  }

 private:
  unsigned distance_;
  unsigned index_ = 0;
  uint8_t history_[256] = {};
};

// Swap2 / Swap4: byte order reversed in each 2- or 4-byte group.
class SwapDecoder : public InPlaceConverter {
 public:
  explicit SwapDecoder(size_t width) : width_(width) {}
  size_t convert(uint8_t* data, size_t size, uint32_t) override {
    size -= size % width_;
    for (size_t i = 0; i < size; i += width_) std::reverse(data + i, data + i + width_);
    return size;
  }

 private:
  size_t width_;
};

}  // namespace

bool isSimpleFilter(uint64_t methodId) {
  switch (methodId) {
    case method::kBcjArm:
    case method::kBcjArmThumb:
    case method::kArm64:
    case method::kBcjPpc:
    case method::kBcjSparc:
    case method::kBcjIa64:
    case method::kRiscV:
    case method::kDelta:
    case method::kSwap2:
    case method::kSwap4:
      return true;
    default:
      return false;
  }
}

std::unique_ptr<ByteSource> makeFilterDecoder(uint64_t methodId, std::unique_ptr<ByteSource> input,
                                              const std::vector<uint8_t>& properties) {
  if (methodId == method::kDelta) {
    if (properties.size() != 1) corrupt("Delta filter properties of " + std::to_string(properties.size()) + " bytes");
    return std::make_unique<ConverterSource>(std::move(input), std::make_unique<DeltaDecoder>(properties[0] + 1u));
  }
  // Branch converters may carry the start address of the data (4 bytes).
  uint32_t start = 0;
  if (properties.size() == 4) {
    start = load32le(properties.data());
  } else if (!properties.empty()) {
    corrupt("filter properties of " + std::to_string(properties.size()) + " bytes");
  }
  std::unique_ptr<InPlaceConverter> converter;
  switch (methodId) {
    case method::kBcjArm: converter = std::make_unique<ArmDecoder>(); break;
    case method::kBcjArmThumb: converter = std::make_unique<ArmThumbDecoder>(); break;
    case method::kArm64: converter = std::make_unique<Arm64Decoder>(); break;
    case method::kBcjPpc: converter = std::make_unique<PpcDecoder>(); break;
    case method::kBcjSparc: converter = std::make_unique<SparcDecoder>(); break;
    case method::kBcjIa64: converter = std::make_unique<Ia64Decoder>(); break;
    case method::kRiscV: converter = std::make_unique<RiscVDecoder>(); break;
    case method::kSwap2: converter = std::make_unique<SwapDecoder>(2); break;
    case method::kSwap4: converter = std::make_unique<SwapDecoder>(4); break;
    default: unsupported("filter " + std::to_string(methodId));  // not reached: isSimpleFilter() guards
  }
  if (start != 0 && methodId != method::kArm64 && methodId != method::kRiscV)
    unsupported("start address for a branch filter other than ARM64 and RISCV");
  return std::make_unique<ConverterSource>(std::move(input), std::move(converter), start);
}

std::unique_ptr<ByteSource> makeBcjX86Decoder(std::unique_ptr<ByteSource> input) {
  return std::make_unique<ConverterSource>(std::move(input), std::make_unique<X86BranchDecoder>());
}

std::unique_ptr<ByteSource> makeBcj2Decoder(std::vector<std::unique_ptr<ByteSource>> inputs, uint64_t outSize) {
  return std::make_unique<Bcj2Source>(std::move(inputs), outSize);
}

}  // namespace kox::sevenzip
