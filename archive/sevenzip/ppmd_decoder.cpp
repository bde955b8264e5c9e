/*
 * Decodes 7z PPMd data. makePpmdDecoder reads the five property bytes and builds a PpmdSource. On
 * its first read, the PpmdSource starts the RangeDecoder, then asks the Model for one symbol per
 * output byte until the declared size is reached. The Model keeps contexts, symbol states and the
 * history of decoded bytes in one calloc'd block, addressed by 32-bit offsets and carved up by a
 * free-list unit allocator. decodeSymbol chooses the symbol through the range decoder; an update
 * routine then adapts the frequencies and moves to the next context. When the block runs out, the
 * model goes back to its initial state through restart.
 */
#include "archive/sevenzip/ppmd_decoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kox::sevenzip {
namespace {

constexpr unsigned kMinOrder = 2;
constexpr unsigned kMaxOrder = 64;
constexpr uint32_t kMinMemory = 1u << 11;
// The upper bound keeps alignOffset_ (at most 4) + size + one extra 12-byte unit, and the 12-byte
// sentinel written there while gluing, inside the 32-bit offset range.
constexpr uint32_t kMaxMemory = 0xFFFFFFFFu - 12 * 3;
// The allocation granule: a context takes exactly one unit, and a unit holds two 6-byte states.
constexpr uint32_t kUnitSize = 12;
// Free-list sizes run 1,2,3,4, then step by 2 to 12, by 3 to 24, and by 4 to 128 units, giving
// these 38 lists.
constexpr unsigned kIndexCount = 38;
// A state whose frequency goes above this makes the model call rescale on its context.
constexpr unsigned kMaxFrequency = 124;
constexpr unsigned kIntervalBits = 7;
constexpr unsigned kPeriodBits = 7;
// 2^14 = 16384 is the total against which one-symbol contexts code their bit.
constexpr uint32_t kBinScale = 1u << (kIntervalBits + kPeriodBits);
// normalize keeps range_ at or above 2^24.
constexpr uint32_t kTopValue = 1u << 24;
constexpr uint16_t kInitialBinaryEscape[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x64A1, 0x5ABC, 0x6632, 0x6051};
constexpr uint8_t kExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

// 7z's PPMd range decoder: a leading zero byte, then four code bytes.
class RangeDecoder {
 public:
  explicit RangeDecoder(ByteSource& source) : input_(source) {}

  // The first byte must be zero and the next four form the initial code; an all-ones code is
  // rejected.
  void start() {
    if (byte() != 0) corrupt("PPMd data does not start with a zero byte");
    for (int i = 0; i < 4; ++i) code_ = (code_ << 8) | byte();
    if (code_ == 0xFFFFFFFF) corrupt("PPMd range coder start is invalid");
  }
  // Divides range_ by total and returns where code_ falls in units of that quotient. The caller
  // must follow with decode on the interval containing the result, because range_ is already
  // divided.
  uint32_t threshold(uint32_t total) {
    range_ /= total;
    return code_ / range_;
  }
  // Narrows to [start, start+size) in units of the quotient left by threshold, then refills.
  void decode(uint32_t start, uint32_t size) {
    code_ -= start * range_;
    range_ *= size;
    normalize();
  }
  // Splits the range at bound = (range/total)*size0 without a prior threshold: code below the
  // bound gives 0 and keeps the lower part, else 1 and the upper part.
  unsigned decodeBit(uint32_t size0, uint32_t total) {
    uint32_t bound = (range_ / total) * size0;
    unsigned bit;
    if (code_ < bound) {
      range_ = bound;
      bit = 0;
    } else {
      code_ -= bound;
      range_ -= bound;
      bit = 1;
    }
    normalize();
    return bit;
  }
  uint32_t code() const { return code_; }

 private:
  // Shifts in at most two bytes per step.
  void normalize() {
    if (range_ < kTopValue) {
      code_ = (code_ << 8) | byte();
      range_ <<= 8;
      if (range_ < kTopValue) {
        code_ = (code_ << 8) | byte();
        range_ <<= 8;
      }
    }
  }
  // Refills the input buffer when empty; running out of input is reported as Corrupt.
  uint8_t byte() {
    if (input_.available() == 0 && !input_.fill()) corrupt("PPMd data is truncated");
    uint8_t b = *input_.cursor();
    input_.consume(1);
    return b;
  }

  InputBuffer input_;
  uint32_t range_ = 0xFFFFFFFF;
  uint32_t code_ = 0;
};

// Secondary escape estimation: an adaptive escape frequency per context class.
struct See {
  uint16_t summ = 0;
  uint8_t shift = 0;
  uint8_t count = 0;

  // Returns summ >> shift, at least 1, and takes that share off summ. After an escape, the caller
  // adds the whole total back (see the escape branch of decodeSymbol), so summ tracks a running
  // average.
  uint32_t mean() {
    uint32_t r = summ >> shift;
    summ = static_cast<uint16_t>(summ - r);
    return r + (r == 0);
  }
  // After count uses, summ doubles and the period grows to 3<<shift uses, until shift reaches
  // kPeriodBits.
  void update() {
    if (shift < kPeriodBits && --count == 0) {
      summ = static_cast<uint16_t>(summ << 1);
      count = static_cast<uint8_t>(3 << shift++);
    }
  }
};

// A symbol state held outside the model memory.
struct StateValue {
  // A copy of one 6-byte state, used to move states around inside the block.
  uint8_t symbol;
  uint8_t freq;
  uint32_t successor;
};

struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};

// The model. References are byte offsets into the memory block; 0 is none.
//   context (12 bytes): NumStats u16, SummFreq u16, Stats u32, Suffix u32;
//     with one symbol the state itself sits at offset 2 instead of SummFreq
//     and Stats.
//   state (6 bytes): Symbol, Freq, Successor u32.
//   free node (12 bytes): next-in-list u32 at 0; while gluing Stamp u16,
//     NU u16, Next u32, Prev u32.
class Model {
 public:
  // alignOffset_ is 1 to 4, so offset 0 never names a real object and the end of the used area is
  // 4-aligned: a size of 2049 gives 3, and 3 + 2049 = 2052.
  Model(uint32_t memorySize, unsigned order) : size_(memorySize), order_(order) {
    alignOffset_ = 4 - (size_ & 3);
    // One unit more for the gluing sentinel behind the end.
    uint8_t* block = static_cast<uint8_t*>(std::calloc(size_t(alignOffset_) + size_ + kUnitSize, 1));
    if (!block) fail(ErrorKind::Limit, "not enough memory for the PPMd model");
    memory_.reset(block);
    base_ = block;

    // unitsToIndex_ maps each unit count 1..128 to the smallest list that holds it; for example 11
    // units map to index 7, the 12-unit list.
    for (unsigned i = 0, k = 0; i < kIndexCount; ++i) {
      unsigned step = i >= 12 ? 4 : (i >> 2) + 1;
      do {
        unitsToIndex_[k++] = static_cast<uint8_t>(i);
      } while (--step);
      indexToUnits_[i] = static_cast<uint8_t>(k);
    }
    // Maps a suffix's symbol count minus one to a column offset 0, 2, 4 or 6 of the binary table.
    ns2bsIndex_[0] = 0 << 1;
    ns2bsIndex_[1] = 1 << 1;
    std::memset(ns2bsIndex_ + 2, 2 << 1, 9);
    std::memset(ns2bsIndex_ + 11, 3 << 1, 256 - 11);
    // Values 0, 1 and 2 each appear once, then each following value repeats one more time than the
    // last: 3 once, 4 twice, 5 three times, and so on.
    unsigned i = 0;
    for (; i < 3; ++i) ns2Index_[i] = static_cast<uint8_t>(i);
    for (unsigned m = i, k = 1; i < 256; ++i) {
      ns2Index_[i] = static_cast<uint8_t>(m);
      if (--k == 0) k = (++m) - 2;
    }
    // 0 for symbols below 0x40 and 8 for the rest; used as a column and SEE offset.
    std::memset(hb2Flag_, 0, 0x40);
    std::memset(hb2Flag_ + 0x40, 8, 0x100 - 0x40);
    // With shift at kPeriodBits, update never changes this entry; it serves 256-symbol contexts.
    dummySee_.shift = kPeriodBits;
    dummySee_.summ = 0;
    dummySee_.count = 64;
    restart();
  }

  // The next symbol, -1 for the end mark, -2 for damaged data.
  int decodeSymbol(RangeDecoder& rc) {
    // 0xFF for a symbol still possible, 0 for one an escape has ruled out: the
    // value itself is the mask for adding up the remaining frequencies.
    uint8_t keep[256];
    // A context with several states keeps the most frequent one first, so it is tried before the
    // linear search.
    if (numStats(minContext_) != 1) {
      // The suffix is read on an escape and by the model update after most
      // symbols: its cache miss overlaps with the one on the states below.
      __builtin_prefetch(base_ + suffix(minContext_));
      uint32_t s = stats(minContext_);
      // count lies in [0, summFreq), and each state owns an interval of width freq.
      uint32_t count = rc.threshold(summFreq(minContext_));
      uint32_t hiCnt = freq(s);
      if (count < hiCnt) {
        rc.decode(0, hiCnt);
        foundState_ = s;
        uint8_t symbol = this->symbol(s);
        update1First();
        return symbol;
      }
      prevSuccess_ = 0;
      // Walks the remaining states, adding up frequencies until the running total passes count.
      unsigned i = numStats(minContext_) - 1;
      const uint8_t* state = base_ + s;
      do {
        state += 6;
        if ((hiCnt += state[1]) > count) {
          rc.decode(hiCnt - state[1], state[1]);
          foundState_ = static_cast<uint32_t>(state - base_);
          uint8_t symbol = state[0];
          update1();
          return symbol;
        }
      } while (--i);
      s = static_cast<uint32_t>(state - base_);
      // A count past the context's total cannot be an escape either, so the data is inconsistent.
      if (count >= summFreq(minContext_)) return -2;
      // foundState_ still holds the previous symbol's state here, so the flag comes from that
      // earlier symbol.
      hiBitsFlag_ = hb2Flag_[symbol(foundState_)];
      // The escape owns the interval from the sum of all state frequencies up to summFreq.
      rc.decode(hiCnt, summFreq(minContext_) - hiCnt);
      // Every symbol of this context is masked, walking back from the last state.
      std::memset(keep, 0xFF, sizeof keep);
      keep[symbol(s)] = 0;
      i = numStats(minContext_) - 1;
      do {
        s -= 6;
        keep[symbol(s)] = 0;
      } while (--i);
    } else {
      // A context with one state codes a single bit: that symbol or an escape.
      uint16_t& probability = binarySummary();
      if (rc.decodeBit(probability, kBinScale) == 0) {
        // The probability moves toward the symbol by 128 minus its rounded mean; p = 8192 gives
        // mean (8192+32)>>7 = 64, so p becomes 8256.
        probability = static_cast<uint16_t>(probability + (1 << kIntervalBits) - mean(probability));
        foundState_ = oneState(minContext_);
        uint8_t symbol = this->symbol(foundState_);
        updateBinary();
        return symbol;
      }
      probability = static_cast<uint16_t>(probability - mean(probability));
      // p stays below 16384, so p >> 10 is 0..15 and indexes the 16-entry table.
      initEscape_ = kExpEscape[probability >> 10];
      std::memset(keep, 0xFF, sizeof keep);
      keep[symbol(oneState(minContext_))] = 0;
      prevSuccess_ = 0;
    }
    const uint8_t* candidates[257];  // the states not masked, as addresses
    // Climbs to the first suffix with more symbols than are masked; running out of suffixes past
    // the 256-symbol root is the end mark.
    while (true) {
      unsigned numMasked = numStats(minContext_);
      do {
        ++orderFall_;
        if (suffix(minContext_) == 0) return -1;
        minContext_ = suffix(minContext_);
      } while (numStats(minContext_) == numMasked);
      // keep holds 0xFF or 0, so next advances only past unmasked states and hiCnt adds only their
      // frequencies.
      uint32_t hiCnt = 0;
      const unsigned wanted = numStats(minContext_) - numMasked;
      // Without branches: which symbols are masked is close to random. Plain
      // pointers: offsets would cost an extension and an add per state.
      {
        const uint8_t* state = base_ + stats(minContext_);
        const uint8_t* const end = state + 6 * numStats(minContext_);
        const uint8_t** next = candidates;
        for (; state != end; state += 6) {
          unsigned mask = keep[state[0]];
          *next = state;
          next += mask & 1;
          hiCnt += state[1] & mask;
        }
        if (static_cast<unsigned>(next - candidates) != wanted) return -2;  // cannot happen with a consistent model
      }
      const unsigned count = wanted;
      uint32_t freqSum;
      // The escape frequency comes from SEE; together with the unmasked frequencies it forms the
      // total for this step.
      See* see = makeEscapeFrequency(numMasked, freqSum);
      freqSum += hiCnt;
      uint32_t target = rc.threshold(freqSum);
      if (target < hiCnt) {
        unsigned k = 0;
        hiCnt = 0;
        while ((hiCnt += candidates[k][1]) <= target) ++k;
        uint32_t s = static_cast<uint32_t>(candidates[k] - base_);
        rc.decode(hiCnt - freq(s), freq(s));
        see->update();
        foundState_ = s;
        uint8_t symbol = this->symbol(s);
        update2();
        return symbol;
      }
      // On an escape the SEE cell gets the full total back, the candidates join the mask and the
      // loop moves to a shorter context.
      if (target >= freqSum) return -2;
      rc.decode(hiCnt, freqSum - hiCnt);
      see->summ = static_cast<uint16_t>(see->summ + freqSum);
      for (unsigned k = 0; k < count; ++k) keep[candidates[k][0]] = 0;
    }
  }

 private:
  // Raw field access.
  uint16_t load16(uint32_t ref) const {
    uint16_t v;
    std::memcpy(&v, base_ + ref, 2);
    return v;
  }
  void store16(uint32_t ref, uint16_t v) { std::memcpy(base_ + ref, &v, 2); }
  uint32_t load32(uint32_t ref) const {
    uint32_t v;
    std::memcpy(&v, base_ + ref, 4);
    return v;
  }
  void store32(uint32_t ref, uint32_t v) { std::memcpy(base_ + ref, &v, 4); }

  // Contexts.
  uint16_t numStats(uint32_t c) const { return load16(c); }
  void setNumStats(uint32_t c, unsigned n) { store16(c, static_cast<uint16_t>(n)); }
  uint16_t summFreq(uint32_t c) const { return load16(c + 2); }
  void setSummFreq(uint32_t c, unsigned n) { store16(c + 2, static_cast<uint16_t>(n)); }
  uint32_t stats(uint32_t c) const { return load32(c + 4); }
  void setStats(uint32_t c, uint32_t s) { store32(c + 4, s); }
  uint32_t suffix(uint32_t c) const { return load32(c + 8); }
  void setSuffix(uint32_t c, uint32_t s) { store32(c + 8, s); }
  // With one symbol, the state is stored inside the context at offset 2 and takes no separate
  // unit.
  static uint32_t oneState(uint32_t c) { return c + 2; }

  // States.
  uint8_t symbol(uint32_t s) const { return base_[s]; }
  uint8_t& freq(uint32_t s) { return base_[s + 1]; }
  uint32_t successor(uint32_t s) const { return load32(s + 2); }
  void setSuccessor(uint32_t s, uint32_t v) { store32(s + 2, v); }
  StateValue readState(uint32_t s) const { return {base_[s], base_[s + 1], load32(s + 2)}; }
  void writeState(uint32_t s, const StateValue& v) {
    base_[s] = v.symbol;
    base_[s + 1] = v.freq;
    store32(s + 2, v.successor);
  }
  void swapStates(uint32_t a, uint32_t b) {
    uint8_t t[6];
    std::memcpy(t, base_ + a, 6);
    std::memcpy(base_ + a, base_ + b, 6);
    std::memcpy(base_ + b, t, 6);
  }

  // The state of `symbol` in context `c` of several states, where the model
  // has it (a suffix holds every symbol its longer contexts hold).
  uint32_t findState(uint32_t c, uint8_t symbol) const {
    const uint8_t* state = base_ + stats(c);
    while (state[0] != symbol) state += 6;
    return static_cast<uint32_t>(state - base_);
  }

  // Rounds the probability by 32 and divides by 128.
  static uint32_t mean(uint32_t probability) { return (probability + (1 << (kPeriodBits - 2))) >> kPeriodBits; }

  // Allocator.
  unsigned unitsToIndex(unsigned units) const { return unitsToIndex_[units - 1]; }
  unsigned indexToUnits(unsigned index) const { return indexToUnits_[index]; }
  static uint32_t unitsToBytes(unsigned units) { return units * kUnitSize; }

  // Pushes onto the front of a singly linked list whose link sits in the node's first 4 bytes.
  void insertNode(uint32_t node, unsigned index) {
    store32(node, freeList_[index]);
    freeList_[index] = node;
  }
  uint32_t removeNode(unsigned index) {
    uint32_t node = freeList_[index];
    freeList_[index] = load32(node);
    return node;
  }
  // Keeps the first newIndex units and gives the rest back in at most two list-sized pieces. Old
  // 15 units, new 4: the 11 left go as 10 units (index 6) plus 1 unit (index 0).
  void splitBlock(uint32_t block, unsigned oldIndex, unsigned newIndex) {
    unsigned units = indexToUnits(oldIndex) - indexToUnits(newIndex);
    block += unitsToBytes(indexToUnits(newIndex));
    unsigned i = unitsToIndex(units);
    if (indexToUnits(i) != units) {
      unsigned k = indexToUnits(--i);
      insertNode(block + unitsToBytes(k), units - k - 1);
    }
    insertNode(block, i);
  }

  // Node fields while gluing.
  uint16_t stamp(uint32_t n) const { return load16(n); }
  uint16_t nodeUnits(uint32_t n) const { return load16(n + 2); }
  uint32_t next(uint32_t n) const { return load32(n + 4); }
  uint32_t prev(uint32_t n) const { return load32(n + 8); }

  // Merges free blocks that lie next to each other and refills the lists.
  void glueFreeBlocks() {
    const uint32_t head = alignOffset_ + size_;
    uint32_t n = head;
    // allocUnitsRare decrements this on each fallback and glues again when it reaches zero.
    glueCount_ = 255;
    // A doubly linked list of every free block.
    for (unsigned i = 0; i < kIndexCount; ++i) {
      uint16_t units = indexToUnits(i);
      uint32_t nextFree = freeList_[i];
      freeList_[i] = 0;
      while (nextFree != 0) {
        uint32_t node = nextFree;
        store32(node + 4, n);  // Next
        store32(n + 8, nextFree);  // Prev of the previous one
        n = nextFree;
        nextFree = load32(node);
        store16(node, 0);  // Stamp: free
        store16(node + 2, units);
      }
    }
    // The sentinel's stamp 1, and the stamp on loUnit_, stop merges at the end of memory and at
    // the unallocated gap.
    store16(head, 1);
    store32(head + 4, n);
    store32(n + 8, head);
    if (loUnit_ != hiUnit_) store16(loUnit_, 1);

    while (n != head) {
      uint32_t node = n;
      uint32_t units = nodeUnits(node);
      while (true) {
        uint32_t node2 = node + units * kUnitSize;
        units += nodeUnits(node2);
        // A merge stops at a nonzero stamp, or before the unit count overflows its 16 bits.
        if (stamp(node2) != 0 || units >= 0x10000) break;
        store32(prev(node2) + 4, next(node2));
        store32(next(node2) + 8, prev(node2));
        store16(node + 2, static_cast<uint16_t>(units));
      }
      n = next(node);
    }

    for (n = next(head); n != head;) {
      uint32_t node = n;
      uint32_t nextNode = next(node);
      unsigned units = nodeUnits(node);
      // Runs over 128 units go out in 128-unit pieces. For 300 units that is two pieces, and the
      // 44 left fit list 44 exactly.
      for (; units > 128; units -= 128, node += 128 * kUnitSize) insertNode(node, kIndexCount - 1);
      unsigned i = unitsToIndex(units);
      if (indexToUnits(i) != units) {
        unsigned k = indexToUnits(--i);
        insertNode(node + k * kUnitSize, units - k - 1);
      }
      insertNode(node, i);
      n = nextNode;
    }
  }

  // Glues first when the countdown is spent. Otherwise it splits a block from a larger list, or
  // takes units from the bottom of the units area, which grows down toward text_. It returns 0
  // when none of these has room, and callers then restart.
  uint32_t allocUnitsRare(unsigned index) {
    if (glueCount_ == 0) {
      glueFreeBlocks();
      if (freeList_[index] != 0) return removeNode(index);
    }
    unsigned i = index;
    do {
      if (++i == kIndexCount) {
        uint32_t bytes = unitsToBytes(indexToUnits(index));
        --glueCount_;
        if (unitsStart_ - text_ > bytes) {
          unitsStart_ -= bytes;
          return unitsStart_;
        }
        return 0;
      }
    } while (freeList_[i] == 0);
    uint32_t block = removeNode(i);
    splitBlock(block, i, index);
    return block;
  }

  // Tries the list, then bumps loUnit_ up through the never-used gap below hiUnit_, then the slow
  // path.
  uint32_t allocUnits(unsigned index) {
    if (freeList_[index] != 0) return removeNode(index);
    uint32_t bytes = unitsToBytes(indexToUnits(index));
    if (bytes <= hiUnit_ - loUnit_) {
      uint32_t block = loUnit_;
      loUnit_ += bytes;
      return block;
    }
    return allocUnitsRare(index);
  }

  // If the smaller list has a node, the data moves there and the old block is freed; otherwise the
  // tail is split off in place.
  uint32_t shrinkUnits(uint32_t block, unsigned oldUnits, unsigned newUnits) {
    unsigned i0 = unitsToIndex(oldUnits);
    unsigned i1 = unitsToIndex(newUnits);
    if (i0 == i1) return block;
    if (freeList_[i1] != 0) {
      uint32_t moved = removeNode(i1);
      std::memmove(base_ + moved, base_ + block, unitsToBytes(newUnits));
      insertNode(block, i0);
      return moved;
    }
    splitBlock(block, i0, i1);
    return block;
  }

  // The block splits into text at the bottom and units in the top 7/8, rounded to whole units. A 1
  // MiB block gives 917448 bytes of units. The root context takes the top unit, and its 256 states
  // take 128 units at loUnit_.
  void restart() {
    std::fill(std::begin(freeList_), std::end(freeList_), 0u);
    text_ = alignOffset_;
    hiUnit_ = text_ + size_;
    loUnit_ = unitsStart_ = hiUnit_ - size_ / 8 / kUnitSize * 7 * kUnitSize;
    glueCount_ = 0;

    orderFall_ = order_;
    // Order 6 gives -7; the runLength_ sign feeds bit 0x20 of the binary column.
    runLength_ = initRunLength_ = -static_cast<int32_t>(order_ < 12 ? order_ : 12) - 1;
    prevSuccess_ = 0;

    hiUnit_ -= kUnitSize;
    minContext_ = maxContext_ = hiUnit_;
    setSuffix(minContext_, 0);
    setNumStats(minContext_, 256);
    setSummFreq(minContext_, 256 + 1);
    foundState_ = loUnit_;
    setStats(minContext_, loUnit_);
    for (unsigned i = 0; i < 256; ++i) writeState(loUnit_ + i * 6, {static_cast<uint8_t>(i), 1, 0});
    loUnit_ += unitsToBytes(256 / 2);

    // Row i is for state frequency i+1. Each of the 8 initial values fills columns k, k+8, ...
    // k+56.
    for (unsigned i = 0; i < 128; ++i)
      for (unsigned k = 0; k < 8; ++k) {
        uint16_t value = static_cast<uint16_t>(kBinScale - kInitialBinaryEscape[k] / (i + 2));
        for (unsigned m = 0; m < 64; m += 8) binarySummaries_[i][k + m] = value;
      }
    // Each SEE cell starts at (5i+10) << 3, with a period of 4 uses.
    for (unsigned i = 0; i < 25; ++i)
      for (unsigned k = 0; k < 16; ++k) {
        See& see = see_[i][k];
        see.shift = kPeriodBits - 4;
        see.summ = static_cast<uint16_t>((5 * i + 10) << see.shift);
        see.count = 4;
      }
  }

  // The row is freq-1, which stays below 128 because updateBinary stops freq at 128. The column
  // adds prevSuccess_ (0/1), the suffix class (0-6), the previous symbol's flag (0/8), twice this
  // symbol's flag (0/16) and 0x20 when runLength_ is negative, at most 63.
  uint16_t& binarySummary() {
    uint32_t state = oneState(minContext_);
    hiBitsFlag_ = hb2Flag_[symbol(foundState_)];
    unsigned column = prevSuccess_ + ns2bsIndex_[numStats(suffix(minContext_)) - 1] + hiBitsFlag_ +
                      2 * hb2Flag_[symbol(state)] + ((runLength_ >> 26) & 0x20);
    return binarySummaries_[freq(state) - 1][column];
  }

  // Chooses a SEE cell from the unmasked count class plus offsets: the gap to the suffix's size
  // (1), a low total (2), more masked than unmasked (4), and the previous symbol's high-bits flag
  // (0/8).
  See* makeEscapeFrequency(unsigned numMasked, uint32_t& escapeFrequency) {
    unsigned stats = numStats(minContext_);
    unsigned nonMasked = stats - numMasked;
    if (stats == 256) {
      escapeFrequency = 1;
      return &dummySee_;
    }
    See* see = &see_[ns2Index_[nonMasked - 1]][0] +
               (nonMasked < static_cast<unsigned>(numStats(suffix(minContext_))) - stats) +
               2 * static_cast<unsigned>(summFreq(minContext_) < 11 * stats) +
               4 * static_cast<unsigned>(numMasked > nonMasked) + hiBitsFlag_;
    escapeFrequency = see->mean();
    return see;
  }

  // Walks up the suffixes, collecting states whose successor still points at the same place in the
  // text. It then builds one one-state context per collected state, each predicting the text byte
  // found there, and links each state to its new context. skip leaves foundState_ out of the
  // chain. Returns 0 when memory is exhausted.
  uint32_t createSuccessors(bool skip) {
    uint32_t c = minContext_;
    uint32_t upBranch = successor(foundState_);
    uint32_t ps[kMaxOrder];
    unsigned numPs = 0;
    if (!skip) ps[numPs++] = foundState_;
    const uint8_t foundSymbol = symbol(foundState_);
    while (suffix(c) != 0) {
      c = suffix(c);
      uint32_t s;
      if (numStats(c) != 1) {
        s = findState(c, foundSymbol);
      } else {
        s = oneState(c);
      }
      uint32_t succ = successor(s);
      if (succ != upBranch) {
        c = succ;
        if (numPs == 0) return c;
        break;
      }
      ps[numPs++] = s;
    }

    // The new contexts predict the byte at upBranch, and their successor is the next text
    // position.
    StateValue up{base_[upBranch], 0, upBranch + 1};
    if (numStats(c) == 1) {
      up.freq = freq(oneState(c));
    } else {
      uint32_t s = findState(c, up.symbol);
      uint32_t cf = freq(s) - 1u;
      uint32_t s0 = summFreq(c) - numStats(c) - cf;
      // The initial frequency is derived from the symbol's share in c. For example, cf=3 and s0=10
      // give 2; cf=10 and s0=5 give 1+(20+15-1)/10 = 4.
      up.freq = static_cast<uint8_t>(1 + ((2 * cf <= s0) ? (5 * cf > s0) : ((2 * cf + 3 * s0 - 1) / (2 * s0))));
    }

    do {
      uint32_t c1;
      if (hiUnit_ != loUnit_) {
        c1 = (hiUnit_ -= kUnitSize);
      } else if (freeList_[0] != 0) {
        c1 = removeNode(0);
      } else {
        c1 = allocUnitsRare(0);
        if (c1 == 0) return 0;
      }
      setNumStats(c1, 1);
      writeState(oneState(c1), up);
      setSuffix(c1, c);
      setSuccessor(ps[--numPs], c1);
      c = c1;
    } while (numPs != 0);
    return c;
  }

  // Raises the symbol's frequency in the suffix context, then either builds successors, or appends
  // the symbol to the text and adds it to every context from maxContext_ down to minContext_.
  // Finally it moves to the successor context.
  void updateModel() {
    uint32_t fSuccessor = successor(foundState_);
    const uint8_t foundSymbol = symbol(foundState_);
    const unsigned foundFreq = freq(foundState_);

    if (foundFreq < kMaxFrequency / 4 && suffix(minContext_) != 0) {
      uint32_t c = suffix(minContext_);
      if (numStats(c) == 1) {
        uint32_t s = oneState(c);
        if (freq(s) < 32) ++freq(s);
      } else {
        uint32_t s = findState(c, foundSymbol);
        if (s != stats(c)) {
          if (freq(s) >= freq(s - 6)) {
            swapStates(s, s - 6);
            s -= 6;
          }
        }
        if (freq(s) < kMaxFrequency - 9) {
          freq(s) = static_cast<uint8_t>(freq(s) + 2);
          setSummFreq(c, summFreq(c) + 2);
        }
      }
    }

    if (orderFall_ == 0) {
      minContext_ = maxContext_ = createSuccessors(true);
      if (minContext_ == 0) {
        restart();
        return;
      }
      setSuccessor(foundState_, minContext_);
      return;
    }

    // Text grows upward; reaching the units area restarts the model.
    base_[text_++] = foundSymbol;
    uint32_t successorRef = text_;
    if (text_ >= unitsStart_) {
      restart();
      return;
    }

    if (fSuccessor != 0) {
      // A successor at or below the text position is raw text rather than a context, so real
      // contexts are built for it.
      if (fSuccessor <= successorRef) {
        uint32_t cs = createSuccessors(false);
        if (cs == 0) {
          restart();
          return;
        }
        fSuccessor = cs;
      }
      if (--orderFall_ == 0) {
        successorRef = fSuccessor;
        text_ -= (maxContext_ != minContext_);
      }
    } else {
      setSuccessor(foundState_, successorRef);
      fSuccessor = minContext_;
    }

    const unsigned ns = numStats(minContext_);
    // This is the total of the other symbols in minContext_, outside the found one.
    const uint32_t s0 = summFreq(minContext_) - ns - (foundFreq - 1);

    for (uint32_t c = maxContext_; c != minContext_; c = suffix(c)) {
      unsigned ns1 = numStats(c);
      if (ns1 != 1) {
        // Two states share a unit, so an even count fills its block. The list moves to a larger
        // block only when the size index changes.
        if ((ns1 & 1) == 0) {
          // The state list fills its units: move it to one unit more.
          unsigned oldUnits = ns1 >> 1;
          unsigned i = unitsToIndex(oldUnits);
          if (i != unitsToIndex(oldUnits + 1)) {
            uint32_t block = allocUnits(i + 1);
            if (block == 0) {
              restart();
              return;
            }
            uint32_t old = stats(c);
            std::memmove(base_ + block, base_ + old, unitsToBytes(oldUnits));
            insertNode(old, i);
            setStats(c, block);
          }
        }
        unsigned summ = summFreq(c);
        // The escape share grows by 1 when c has under half the symbols of minContext_, and by 2
        // more when it has at most a quarter and a small total.
        summ += (2 * ns1 < ns) + 2 * ((4 * ns1 <= ns) & (summ <= 8 * ns1));
        setSummFreq(c, summ);
      } else {
        // A one-state context gets its state copied into a unit of its own before the second state
        // is added.
        uint32_t s = allocUnits(0);
        if (s == 0) {
          restart();
          return;
        }
        writeState(s, readState(oneState(c)));
        setStats(c, s);
        if (freq(s) < kMaxFrequency / 4 - 1)
          freq(s) = static_cast<uint8_t>(freq(s) << 1);
        else
          freq(s) = kMaxFrequency - 4;
        setSummFreq(c, freq(s) + initEscape_ + (ns > 3));
      }
      // Example: foundFreq 1, summ 10, s0 20 give cf = 32 and sf = 30; 32 < 180, so the new state
      // gets frequency 1+1+0 = 2 and summ rises by 3.
      uint32_t cf = 2 * foundFreq * (summFreq(c) + 6u);
      uint32_t sf = s0 + summFreq(c);
      if (cf < 6 * sf) {
        cf = 1 + (cf > sf) + (cf >= 4 * sf);
        setSummFreq(c, summFreq(c) + 3);
      } else {
        cf = 4 + (cf >= 9 * sf) + (cf >= 12 * sf) + (cf >= 15 * sf);
        setSummFreq(c, summFreq(c) + cf);
      }
      uint32_t s = stats(c) + ns1 * 6;
      writeState(s, {foundSymbol, static_cast<uint8_t>(cf), successorRef});
      setNumStats(c, ns1 + 1);
    }
    maxContext_ = minContext_ = fSuccessor;
  }

  // Moves the found state to the front and adds 4 to it. It then halves every frequency (rounding
  // up when orderFall_ is nonzero), keeps the list sorted by insertion, and drops states that
  // reach zero; a single survivor turns the context back into a one-state context.
  void rescale() {
    const uint32_t statsRef = stats(minContext_);
    uint32_t s = foundState_;
    // The found state moves to the front.
    {
      StateValue found = readState(s);
      for (; s != statsRef; s -= 6) std::memcpy(base_ + s, base_ + s - 6, 6);
      writeState(s, found);
    }
    // escFreq ends up as the escape share: the total minus every state's old frequency.
    unsigned escFreq = summFreq(minContext_) - freq(s);
    freq(s) = static_cast<uint8_t>(freq(s) + 4);
    unsigned adder = orderFall_ != 0;
    freq(s) = static_cast<uint8_t>((freq(s) + adder) >> 1);
    unsigned sumFreq = freq(s);

    unsigned i = numStats(minContext_) - 1;
    do {
      s += 6;
      escFreq -= freq(s);
      freq(s) = static_cast<uint8_t>((freq(s) + adder) >> 1);
      sumFreq += freq(s);
      if (freq(s) > freq(s - 6)) {
        StateValue moving = readState(s);
        uint32_t s1 = s;
        do {
          std::memcpy(base_ + s1, base_ + s1 - 6, 6);
          s1 -= 6;
        } while (s1 != statsRef && moving.freq > freq(s1 - 6));
        writeState(s1, moving);
      }
    } while (--i);

    // The list is sorted by descending frequency, so zero-frequency states sit at the end and are
    // counted from the back.
    if (freq(s) == 0) {
      unsigned numStatsBefore = numStats(minContext_);
      i = 0;
      do {
        ++i;
        s -= 6;
      } while (freq(s) == 0);
      escFreq += i;
      setNumStats(minContext_, numStatsBefore - i);
      if (numStats(minContext_) == 1) {
        StateValue first = readState(statsRef);
        do {
          // Example: freq 60, esc 8 go to 30 and 4, then 15 and 2, then 8 and 1, where the loop
          // stops.
          first.freq = static_cast<uint8_t>(first.freq - (first.freq >> 1));
          escFreq >>= 1;
        } while (escFreq > 1);
        // The freed block had (numStatsBefore+1)/2 units, two states per unit.
        insertNode(statsRef, unitsToIndex((numStatsBefore + 1) >> 1));
        foundState_ = oneState(minContext_);
        writeState(foundState_, first);
        return;
      }
      unsigned n0 = (numStatsBefore + 1) >> 1, n1 = (numStats(minContext_) + 1) >> 1;
      if (n0 != n1) setStats(minContext_, shrinkUnits(statsRef, n0, n1));
    }
    // The escape share is halved with rounding up.
    setSummFreq(minContext_, sumFreq + escFreq - (escFreq >> 1));
    foundState_ = stats(minContext_);
  }

  // A successor above text_ is a real context and is entered directly only when orderFall_ is
  // zero; otherwise the model is updated.
  void nextContext() {
    uint32_t c = successor(foundState_);
    if (orderFall_ == 0 && c > text_) {
      minContext_ = maxContext_ = c;
    } else {
      updateModel();
    }
  }

  // A state that now outranks its predecessor swaps one place forward. rescale is checked only
  // after such a swap.
  void update1() {
    uint32_t s = foundState_;
    freq(s) = static_cast<uint8_t>(freq(s) + 4);
    setSummFreq(minContext_, summFreq(minContext_) + 4);
    if (freq(s) > freq(s - 6)) {
      swapStates(s, s - 6);
      foundState_ = s -= 6;
      if (freq(s) > kMaxFrequency) rescale();
    }
    nextContext();
  }

  // prevSuccess_ is 1 when the first state held over half the total.
  void update1First() {
    prevSuccess_ = 2u * freq(foundState_) > summFreq(minContext_);
    runLength_ += prevSuccess_;
    setSummFreq(minContext_, summFreq(minContext_) + 4);
    freq(foundState_) = static_cast<uint8_t>(freq(foundState_) + 4);
    if (freq(foundState_) > kMaxFrequency) rescale();
    nextContext();
  }

  // The frequency stops at 128 because binarySummary uses freq-1 as its row.
  void updateBinary() {
    freq(foundState_) = static_cast<uint8_t>(freq(foundState_) + (freq(foundState_) < 128 ? 1 : 0));
    prevSuccess_ = 1;
    ++runLength_;
    nextContext();
  }

  // After an escape, the run length resets and the model update always runs.
  void update2() {
    freq(foundState_) = static_cast<uint8_t>(freq(foundState_) + 4);
    setSummFreq(minContext_, summFreq(minContext_) + 4);
    if (freq(foundState_) > kMaxFrequency) rescale();
    runLength_ = initRunLength_;
    updateModel();
  }

  std::unique_ptr<uint8_t, FreeDeleter> memory_;
  uint8_t* base_ = nullptr;
  uint32_t size_;
  uint32_t alignOffset_ = 0;
  unsigned order_;
  // text_ grows up from alignOffset_. unitsStart_ is the bottom of the units area and moves down
  // in allocUnitsRare. loUnit_ rises for state lists and hiUnit_ falls for contexts inside the
  // never-used gap.
  uint32_t text_ = 0, unitsStart_ = 0, loUnit_ = 0, hiUnit_ = 0;
  unsigned glueCount_ = 0;
  uint32_t freeList_[kIndexCount] = {};
  uint8_t indexToUnits_[kIndexCount] = {};
  uint8_t unitsToIndex_[128] = {};
  uint8_t ns2Index_[256] = {};
  uint8_t ns2bsIndex_[256] = {};
  uint8_t hb2Flag_[256] = {};

  // minContext_ is the context being coded in; maxContext_ is the longest context of the current
  // position, from which updateModel walks down to minContext_.
  uint32_t minContext_ = 0, maxContext_ = 0, foundState_ = 0;
  unsigned orderFall_ = 0;
  unsigned initEscape_ = 0;
  unsigned prevSuccess_ = 0;
  unsigned hiBitsFlag_ = 0;
  int32_t runLength_ = 0, initRunLength_ = 0;
  uint16_t binarySummaries_[128][64] = {};
  See see_[25][16];
  See dummySee_;
};

class PpmdSource : public DecoderSource {
 public:
  PpmdSource(std::unique_ptr<ByteSource> input, uint32_t memorySize, unsigned order, uint64_t outSize)
      : input_(std::move(input)), rc_(*input_), model_(std::make_unique<Model>(memorySize, order)), remaining_(outSize) {}

 protected:
  // The range coder starts on the first call, so a zero-size output reads no input.
  size_t produce(uint8_t* out, size_t size) override {
    if (!started_) {
      started_ = true;
      if (remaining_ == 0) return 0;
      rc_.start();
    }
    size_t count = static_cast<size_t>(std::min<uint64_t>(size, remaining_));
    for (size_t i = 0; i < count; ++i) {
      int symbol = model_->decodeSymbol(rc_);
      if (symbol < 0) corrupt(symbol == -1 ? "PPMd data ends before its declared size" : "PPMd data is inconsistent");
      out[i] = static_cast<uint8_t>(symbol);
    }
    remaining_ -= count;
    // After the last byte the code must be zero, or the data does not end cleanly.
    if (remaining_ == 0 && count > 0 && rc_.code() != 0) corrupt("PPMd data does not end cleanly");
    return count;
  }

 private:
  std::unique_ptr<ByteSource> input_;
  RangeDecoder rc_;
  std::unique_ptr<Model> model_;
  uint64_t remaining_;
  bool started_ = false;
};

}  // namespace

// Byte 0 is the order; bytes 1-4 are the memory size, little-endian. For example, {6, 0, 0, 0x40,
// 0} gives order 6 with 4 MiB.
std::unique_ptr<ByteSource> makePpmdDecoder(std::unique_ptr<ByteSource> input, const std::vector<uint8_t>& properties,
                                            uint64_t outSize, const DecodeLimits& limits) {
  if (properties.size() != 5) corrupt("PPMd properties of " + std::to_string(properties.size()) + " bytes");
  unsigned order = properties[0];
  uint32_t memory = uint32_t(properties[1]) | uint32_t(properties[2]) << 8 | uint32_t(properties[3]) << 16 |
                    uint32_t(properties[4]) << 24;
  if (order < kMinOrder || order > kMaxOrder || memory < kMinMemory || memory > kMaxMemory)
    unsupported("PPMd order " + std::to_string(order) + " with " + std::to_string(memory) + " bytes of memory");
  // The model size is checked against the same limit as a dictionary.
  if (memory > limits.maxDictionary) fail(ErrorKind::Limit, "the PPMd model is larger than allowed");
  return std::make_unique<PpmdSource>(std::move(input), memory, order, outSize);
}

}  // namespace kox::sevenzip
