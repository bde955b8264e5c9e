/*
 * Supplies the byte-reading layers the archive code stacks on each other. MemoryFile and
 * FileRegionSource serve bounded reads from an in-memory file or one region of a file.
 * DecoderSource wraps a decoder's produce step and remembers its first failure. InputBuffer keeps
 * a refillable window with zeroed padding behind it for coders, and readExact loops until a
 * caller's buffer is full.
 */
#include "archive/sevenzip/stream.h"

#include <algorithm>
#include <cstring>

namespace kox::sevenzip {

// A source may return fewer bytes than asked, so this loops; a zero return is the end, reported as
// corruption because exactly size bytes were needed.
void readExact(ByteSource& source, uint8_t* out, size_t size) {
  while (size > 0) {
    size_t got = source.read(out, size);
    if (got == 0) corrupt("unexpected end of data");
    out += got;
    size -= got;
  }
}

size_t MemoryFile::readAt(uint64_t offset, uint8_t* out, size_t size) {
  if (offset >= bytes_.size()) return 0;
  // Clamps to the bytes left, e.g. a 10-byte file with offset 8 and size 5 copies 2.
  size = static_cast<size_t>(std::min<uint64_t>(size, bytes_.size() - offset));
  std::memcpy(out, bytes_.data() + offset, size);
  return size;
}

size_t FileRegionSource::read(uint8_t* out, size_t size) {
  // remaining_ reaching zero is a clean end; a zero from the file before that means the region
  // runs past the file's end.
  size = static_cast<size_t>(std::min<uint64_t>(size, remaining_));
  if (size == 0) return 0;
  size_t got = file_.readAt(offset_, out, size);
  if (got == 0) corrupt("the archive is truncated");
  offset_ += got;
  remaining_ -= got;
  return got;
}

size_t DecoderSource::read(uint8_t* out, size_t size) {
  // After one failure, every later read rethrows the same error instead of resuming a decoder in
  // an unknown state.
  if (failure_) throw *failure_;
  try {
    return produce(out, size);
  } catch (const ArchiveError& error) {
    failure_ = error;
    throw;
  } catch (const std::bad_alloc&) {
    // Memory exhaustion becomes a Limit error, so callers handle one error type.
    failure_ = ArchiveError(ErrorKind::Limit, "out of memory while decoding");
    throw *failure_;
  }
}

InputBuffer::InputBuffer(ByteSource& source, size_t capacity) : source_(source), buffer_(capacity + kPadding) {}

size_t InputBuffer::ensure(size_t count) {
  const size_t capacity = buffer_.size() - kPadding;
  // Stops once count bytes are buffered, limit_ is reached, or the source has ended; unread bytes
  // are first moved to the front so each read can use the whole free capacity.
  while (available() < count && available() < limit_ && !ended_) {
    if (position_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + position_, filled_ - position_);
      filled_ -= position_;
      position_ = 0;
    }
    size_t got = source_.read(buffer_.data() + filled_, capacity - filled_);
    if (got == 0) ended_ = true;
    filled_ += got;
  }
  // Zero the padding behind the data so reads past the end are defined.
  std::memset(buffer_.data() + filled_, 0, std::min(kPadding, buffer_.size() - filled_));
  return available();
}

bool InputBuffer::fill() {
  if (available() > 0) return true;
  // With limit_ zero or the source ended, this reports no data without reading.
  if (limit_ == 0 || ended_) return false;
  position_ = filled_ = 0;  // nothing is buffered: start over at the front
  size_t got = source_.read(buffer_.data(), buffer_.size() - kPadding);
  if (got == 0) {
    ended_ = true;
    return false;
  }
  filled_ += got;
  return true;
}

uint8_t InputBuffer::readByte() {
  if (!fill()) corrupt("unexpected end of coder input");
  uint8_t b = *cursor();
  consume(1);
  return b;
}

void InputBuffer::readBytes(uint8_t* out, size_t count) {
  while (count > 0) {
    if (!fill()) corrupt("unexpected end of coder input");
    size_t n = std::min(count, available());
    std::memcpy(out, cursor(), n);
    consume(n);
    out += n;
    count -= n;
  }
}

}  // namespace kox::sevenzip
