/*
 * Reads the setup package that a setup program carries after its PE image. peImageEnd finds where
 * the image's section data ends, and ImageTailReader loads the program, measures that end and
 * writes everything after it to a separate copy. LineReader then turns the package text into
 * SetupPackage fields in one fixed order: lists end at a "$" line, single values take one line,
 * and numbers allow leading blanks and a trailing remark. packageShapeError then checks that the
 * per-command lists agree in length and that the grouped lists hold whole groups, and any problem
 * becomes an EngineError.
 */
#include "engine/package/package.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>

#include "engine/base/error.h"
#include "engine/base/file_bytes.h"
#include "engine/base/text.h"

namespace kox {

namespace {


// ---------------------------------------------------------------------------
// PE headers

constexpr size_t kDosLfanewOffset = 60;
// PE/COFF layout sizes: the signature is 4 bytes, the COFF file header 20 and each section entry
// 40, with SizeOfRawData at 16 and PointerToRawData at 20 within an entry.
constexpr size_t kPeSignatureSize = 4;
constexpr size_t kFileHeaderSize = 20;
constexpr size_t kSectionCountOffset = 2;        // within the file header
constexpr size_t kOptionalHeaderSizeOffset = 16;  // within the file header
constexpr size_t kSectionEntrySize = 40;
constexpr size_t kRawSizeOffset = 16;    // within a section entry
constexpr size_t kRawOffsetOffset = 20;  // within a section entry
// The PE format allows at most 96 sections; more means a damaged header.
constexpr uint32_t kMaxSections = 96;

// Little-endian reads without bounds checks; peImageEnd checks each range before it reads from it.
uint16_t readU16(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

uint32_t readU32(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<uint32_t>(bytes[at + 2]) << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

// Every structural failure in peImageEnd ends here, so callers see one EngineError with the reason
// appended.
[[noreturn]] void notAnImage(const std::string& why) {
  throw EngineError("the file is not a valid program image: " + why);
}

// ---------------------------------------------------------------------------
// Package text

// Walks the package one line at a time and never past its end.
class LineReader {
 public:
  // Holds only a view, so the text must outlive the reader.
  explicit LineReader(std::string_view text) : text_(text) {}

  // The next line without its line end (CR LF or LF), or nothing at the end
  // of the text. `section` names the section being read, for the NUL error.
  // How many lines the list starting here holds before its "$" line (or
  // before the end of the text when it has none), without moving on. Lets a
  // list be stored in a vector of the exact size: growing one line by line
  // would leave up to half of it unused and hold the old and the new array
  // at once on every reallocation.
  size_t linesBeforeListEnd() const {
    size_t count = 0;
    for (size_t pos = pos_; pos < text_.size(); ++count) {
      const size_t lf = text_.find('\n', pos);
      // A last line without an LF still counts unless it is the "$" itself. For example,
      // "a\r\nb\r\n$\r\nc" gives 2 and "a\nb" gives 2.
      if (lf == std::string_view::npos) return text_.substr(pos) == "$" ? count : count + 1;
      std::string_view line = text_.substr(pos, lf - pos);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (line == "$") return count;
      pos = lf + 1;
    }
    return count;
  }

  // A CR is dropped only before an LF, so a CR at the very end of an unterminated text stays in
  // the line. The position moves past the line before the NUL check can throw.
  std::optional<std::string_view> next(const char* section) {
    if (pos_ >= text_.size()) return std::nullopt;
    size_t lf = text_.find('\n', pos_);
    size_t end = (lf == std::string_view::npos) ? text_.size() : lf;
    std::string_view line = text_.substr(pos_, end - pos_);
    pos_ = (lf == std::string_view::npos) ? text_.size() : lf + 1;
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (std::memchr(line.data(), '\0', line.size()) != nullptr)
      throw EngineError(joined({"the setup package is not text: the ", section, " holds a NUL character"}));
    return line;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

constexpr std::string_view kListEnd = "$";

// The reserve is only a size hint; the loop decides where the list ends and throws when the text
// runs out before a "$" line, as with "a\nb" and no marker.
std::vector<std::string> readList(LineReader& reader, const char* section) {
  std::vector<std::string> lines;
  lines.reserve(reader.linesBeforeListEnd());
  for (;;) {
    std::optional<std::string_view> line = reader.next(section);
    if (!line)
      throw EngineError(joined({"the setup package is truncated: the ", section, " has no end marker"}));
    if (*line == kListEnd) return lines;
    lines.emplace_back(*line);
  }
}

// Takes the next line as it is, empty lines included; only the end of the text is an error.
std::string readSingle(LineReader& reader, const char* value) {
  std::optional<std::string_view> line = reader.next(value);
  if (!line) throw EngineError(joined({"the setup package is truncated: the ", value, " is missing"}));
  return std::string(*line);
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A decimal integer after any blanks and empty lines; the rest of its line
// after a blank is skipped.
int32_t readNumber(LineReader& reader, const char* value) {
  std::string_view line;
  for (;;) {
    std::optional<std::string_view> next = reader.next(value);
    if (!next) throw EngineError(joined({"the setup package is truncated: the ", value, " is missing"}));
    line = *next;
    while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
    if (!line.empty()) break;
  }
  std::string_view digits = line;
  // from_chars accepts a leading minus but no plus, so one plus is stripped here. A minus right
  // after it is rejected below as a double sign, as in "+-5".
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  int32_t number = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // Digits may be followed only by the end of the line or a blank or control character: "12 build"
  // reads 12, while "12x" fails.
  bool endsWell = end == digits.data() + digits.size() || static_cast<unsigned char>(*end) <= ' ';
  bool hasSign = digits.size() != line.size();
  bool doubleSign = hasSign && !digits.empty() && digits.front() == '-';
  // Overflow gets its own message, as for "2147483648", which exceeds int32_t.
  if (error == std::errc::result_out_of_range)
    throw EngineError(joined({"the setup package is malformed: the ", value, " is out of range (\"", line, "\")"}));
  if (error != std::errc() || !endsWell || doubleSign)
    throw EngineError(
        joined({"the setup package is malformed: the ", value, " is not a decimal integer (\"", line, "\")"}));
  return number;
}

// A parameter whose value is a lone "$" is written as one of these lines so
// it cannot end the parameter section.
bool isDollarEscape(std::string_view line) {
  // The comparison ignores case, so "$dollar$" is an escape too.
  return equalsIgnoreCase(line, "$WILD_DOLLAR$") || equalsIgnoreCase(line, "$DOLLAR$");
}

// The section order is the package format. Each read consumes exactly its own lines, so reordering
// or dropping a call shifts every later field. The shape is checked only after all fields are
// read.
SetupPackage readSections(std::string_view text) {
  LineReader reader(text);
  SetupPackage p;
  p.commandNames = readList(reader, "command names section");
  p.commandIds = readList(reader, "command identifiers section");
  p.parameters = readList(reader, "parameter blocks section");
  p.disabledFlags = readList(reader, "disabled flags section");
  p.productCode = readSingle(reader, "product code");
  p.productTitle = readSingle(reader, "product title");
  p.pluginCommands = readList(reader, "plug-in command names section");
  p.productInfo.publisher = readSingle(reader, "product publisher");
  p.productInfo.contact = readSingle(reader, "product contact");
  p.productInfo.helpLink = readSingle(reader, "product help link");
  p.productInfo.updateInfoLink = readSingle(reader, "product update information link");
  p.productInfo.comments = readSingle(reader, "product comments");
  p.productInfo.version = readSingle(reader, "product version");
  p.webMediaPasswords = readList(reader, "web media passwords section");
  p.commandMediaFolders = readList(reader, "per-command media folders section");
  p.buildMode = readNumber(reader, "build mode code");
  p.componentSizes = readList(reader, "component sizes section");
  p.revisionCode = readSingle(reader, "revision code");
  p.filePlacements = readList(reader, "file placements section");
  p.languageSelection = readSingle(reader, "language selection switch");
  p.defaultLanguage = readSingle(reader, "default language");
  p.commandHeaders = readList(reader, "command headers section");
  p.buildConstants = readList(reader, "build constants section");
  p.codePage = readNumber(reader, "code page");
  p.sourceLineMap = readList(reader, "source line map section");

  const std::string shapeError = packageShapeError(p);
  if (!shapeError.empty()) throw EngineError("the setup package is malformed: " + shapeError);
  return p;
}

// A missing file and one that cannot be opened give the same message.
std::string readWholeFile(const std::string& path) {
  FileBytes read = readFileBytes(path);
  if (read.status == FileRead::kMissing || read.status == FileRead::kCannotOpen)
    throw EngineError("cannot open \"" + path + "\"");
  if (read.status == FileRead::kCannotRead) throw EngineError("cannot read \"" + path + "\"");
  return std::move(read.bytes);
}

// A byte view over the string's own storage, valid only while that string stays unchanged.
std::span<const uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

// Stops at the first mismatch and returns its description, or an empty string when all lists fit.
// For example, five command names with four identifiers give "the command identifiers section has
// 4 lines for 5 commands", and seven file placement lines are not whole triples.
std::string packageShapeError(const SetupPackage& p) {
  const size_t commands = p.commandNames.size();
  struct PerCommand { const std::vector<std::string>* list; const char* section; };
  for (const PerCommand& c : {PerCommand{&p.commandIds, "command identifiers section"},
                              PerCommand{&p.disabledFlags, "disabled flags section"},
                              PerCommand{&p.commandMediaFolders, "per-command media folders section"},
                              PerCommand{&p.sourceLineMap, "source line map section"}}) {
    if (c.list->size() != commands)
      return joined({"the ", c.section, " has ", std::to_string(c.list->size()), " lines for ", std::to_string(commands),
                     " commands"});
  }
  struct Groups { const std::vector<std::string>* list; size_t size; const char* section; };
  for (const Groups& g : {Groups{&p.webMediaPasswords, 2, "web media passwords section"},
                          Groups{&p.componentSizes, 2, "component sizes section"},
                          Groups{&p.filePlacements, 3, "file placements section"},
                          Groups{&p.commandHeaders, 2, "command headers section"},
                          Groups{&p.buildConstants, 2, "build constants section"}}) {
    if (g.list->size() % g.size != 0)
      return joined({"the ", g.section, " has ", std::to_string(g.list->size()), " lines, not whole ",
                     g.size == 2 ? "pairs" : "triples"});
  }
  return {};
}

// Returns the offset just past the furthest section data, where any appended payload starts; the
// end of the section table is the lowest possible result. For example, sections at 0x400 of size
// 0x200 and at 0x600 of size 0x1000 give 0x1600.
uint64_t peImageEnd(std::span<const uint8_t> file) {
  if (file.size() < kDosLfanewOffset + 4 || file[0] != 'M' || file[1] != 'Z') notAnImage("no DOS header");
  const uint64_t peHeader = readU32(file, kDosLfanewOffset);
  // The offsets are 64-bit because e_lfanew comes straight from the file, so adding header sizes
  // cannot wrap. The next check also covers the signature compare and both file-header reads.
  const uint64_t fileHeader = peHeader + kPeSignatureSize;
  if (fileHeader + kFileHeaderSize > file.size()) notAnImage("the PE header lies outside the file");
  if (std::memcmp(file.data() + peHeader, "PE\0\0", kPeSignatureSize) != 0) notAnImage("no PE signature");

  const uint32_t sectionCount = readU16(file, fileHeader + kSectionCountOffset);
  const uint32_t optionalHeaderSize = readU16(file, fileHeader + kOptionalHeaderSizeOffset);
  if (sectionCount == 0 || sectionCount > kMaxSections)
    notAnImage("implausible section count " + std::to_string(sectionCount));
  const uint64_t sectionTable = fileHeader + kFileHeaderSize + optionalHeaderSize;
  const uint64_t tableEnd = sectionTable + uint64_t{sectionCount} * kSectionEntrySize;
  // This one check covers every section entry that the loop below reads.
  if (tableEnd > file.size()) notAnImage("the section table lies outside the file");

  uint64_t imageEnd = tableEnd;
  for (uint32_t i = 0; i < sectionCount; ++i) {
    const size_t entry = static_cast<size_t>(sectionTable) + size_t{i} * kSectionEntrySize;
    const uint64_t rawSize = readU32(file, entry + kRawSizeOffset);
    const uint64_t rawOffset = readU32(file, entry + kRawOffsetOffset);
    // A section without file data (such as uninitialised data) ends nothing.
    if (rawSize == 0) continue;
    // The 64-bit sum keeps an offset near 4 GiB plus a size from wrapping past the file-size
    // check.
    if (rawOffset + rawSize > file.size())
      notAnImage("section " + std::to_string(i + 1) + " ends behind the end of the file");
    imageEnd = std::max(imageEnd, rawOffset + rawSize);
  }
  return imageEnd;
}

// Keeps escape lines such as "$DOLLAR$" in the parameters as written.
SetupPackage parsePackageAsWritten(std::string_view text) { return readSections(text); }

// Turns each escape line in the parameters back into the lone "$" it stands for; the other
// sections are left alone.
SetupPackage parsePackage(std::string_view text) {
  SetupPackage p = readSections(text);
  for (std::string& line : p.parameters)
    if (isDollarEscape(line)) line.assign(1, '$');  // not `= "$"`: GCC 12 warns falsely (-Wrestrict)
  return p;
}

ImageTailReader::ImageTailReader(std::string file, std::string copy)
    : file_(std::move(file)), copy_(std::move(copy)) {}

// Removes the copy only once copyOut has begun writing it; a failure to remove it is ignored.
ImageTailReader::~ImageTailReader() {
  if (!copied_) return;
  std::remove(copy_.c_str());
}

// Keeps the whole file in memory for copyOut and returns true only when bytes follow the image. A
// damaged-image error is rethrown through withContext with the file named as damaged.
bool ImageTailReader::measure() {
  image_ = readWholeFile(file_);
  try {
    imageEnd_ = peImageEnd(bytesOf(image_));
  } catch (const std::exception& e) {
    throw withContext("\"" + file_ + "\" is damaged", e);
  }
  return imageEnd_ < image_.size();
}

// Needs measure to have found bytes after the image. The tail from imageEnd_ to the end of the
// file is what goes into the copy.
void ImageTailReader::copyOut() {
  if (imageEnd_ >= image_.size()) throw EngineError("nothing follows the image of \"" + file_ + "\"");
  copied_ = true;  // from here on a partial copy must go too
  if (writeFileBytes(copy_, std::string_view(image_).substr(static_cast<size_t>(imageEnd_))) != FileWrite::kWritten)
    throw EngineError("cannot write \"" + copy_ + "\"");
  std::string().swap(image_);  // the copy is all that is needed from here on
}

std::string ImageTailReader::readCopy() const {
  return readWholeFile(copy_);
}

// Returns nothing when the program carries no bytes after its image. Otherwise it copies them out
// and returns the result of the reader's read call, and failures in any step propagate as
// exceptions.
std::optional<SetupPackage> readSetupPackage(const std::string& executable, const std::string& tempFolder) {
  SetupPackageReader reader(executable, tempFolder);
  if (!reader.measure()) return std::nullopt;
  reader.copyOut();
  return reader.read();
}

}  // namespace kox
