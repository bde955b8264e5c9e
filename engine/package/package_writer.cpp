/*
 * Turns a SetupPackage into the twenty-section text that parsePackage reads. writePackage first
 * rejects a package of the wrong shape, then emits the sections in order: writeList for list
 * sections, writeParameters for section 3, and writeLine for single values and numbers. Every line
 * ends in CR LF, and any value that holds CR, LF or NUL, or a lone "$" outside section 3, throws
 * EngineError naming the section.
 */
#include "engine/package/package_writer.h"

#include <cstring>

#include "engine/base/error.h"
#include "engine/base/text.h"

namespace kox {

namespace {


constexpr char kEol[] = "\r\n";

[[noreturn]] void cannotWrite(const std::string& why) {
  throw EngineError("cannot write the setup package: " + why);
}

// Appends one line; a package line cannot hold a line break or a NUL.
void writeLine(std::string& out, std::string_view line, const char* section) {
  // The explicit length of 3 keeps NUL among the searched characters; a plain literal would end
  // before it.
  if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
    cannotWrite(joined({"a value in the ", section, " holds CR, LF or NUL"}));
  out += line;
  out += kEol;
}

void writeList(std::string& out, const std::vector<std::string>& lines, const char* section) {
  for (const std::string& line : lines) {
    // A lone "$" would end the list early when read back; only the parameter section has an escape
    // for it.
    if (line == "$") cannotWrite(joined({"the ", section, " holds a lone \"$\", which would end it"}));
    writeLine(out, line, section);
  }
  out += "$";
  out += kEol;
}

void writeParameters(std::string& out, const std::vector<std::string>& lines) {
  const char* section = "parameter blocks section";
  // A lone "$" becomes "$DOLLAR$", which parsePackage turns back into "$".
  for (const std::string& line : lines) writeLine(out, line == "$" ? "$DOLLAR$" : line, section);
  out += "$";
  out += kEol;
}

// An estimate for reserve only: the per-command lists and the parameters at two extra bytes per
// line, plus 256; the string still grows past it.
size_t estimatedSize(const SetupPackage& p) {
  size_t size = 256;
  for (const auto* list : {&p.commandNames, &p.commandIds, &p.parameters, &p.disabledFlags,
                           &p.commandMediaFolders, &p.sourceLineMap})
    for (const std::string& line : *list) size += line.size() + 2;
  return size;
}

}  // namespace

std::string writePackage(const SetupPackage& p) {
  // Checking the shape before writing anything means a mismatched per-command list or a broken
  // pair list yields no partial output.
  const std::string shapeError = packageShapeError(p);
  if (!shapeError.empty()) cannotWrite(shapeError);

  std::string out;
  out.reserve(estimatedSize(p));
  writeList(out, p.commandNames, "command names section");
  writeList(out, p.commandIds, "command identifiers section");
  writeParameters(out, p.parameters);
  writeList(out, p.disabledFlags, "disabled flags section");
  writeLine(out, p.productCode, "product code");
  writeLine(out, p.productTitle, "product title");
  writeList(out, p.pluginCommands, "plug-in command names section");
  writeLine(out, p.productInfo.publisher, "product publisher");
  writeLine(out, p.productInfo.contact, "product contact");
  writeLine(out, p.productInfo.helpLink, "product help link");
  writeLine(out, p.productInfo.updateInfoLink, "product update information link");
  writeLine(out, p.productInfo.comments, "product comments");
  writeLine(out, p.productInfo.version, "product version");
  writeList(out, p.webMediaPasswords, "web media passwords section");
  writeList(out, p.commandMediaFolders, "per-command media folders section");
  // Decimal text from to_string, including a minus sign, which the reader's number rules accept.
  writeLine(out, std::to_string(p.buildMode), "build mode code");
  writeList(out, p.componentSizes, "component sizes section");
  writeLine(out, p.revisionCode, "revision code");
  writeList(out, p.filePlacements, "file placements section");
  writeLine(out, p.languageSelection, "language selection switch");
  writeLine(out, p.defaultLanguage, "default language");
  writeList(out, p.commandHeaders, "command headers section");
  writeList(out, p.buildConstants, "build constants section");
  writeLine(out, std::to_string(p.codePage), "code page");
  writeList(out, p.sourceLineMap, "source line map section");
  return out;
}

}  // namespace kox
