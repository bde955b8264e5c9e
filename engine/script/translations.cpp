/*
 * Builds the translation tables from up to four support files and answers lookups for single
 * command parameters. load reads each file through readLinesIfPresent, which turns a missing file
 * into an empty table and open or read failures into EngineError, then hands the four line lists
 * to the constructor. translatedParameter maps a command key and a parameter number to a line
 * index shared by the aligned tables. It then picks the text according to the #LOCMODE# build
 * constant.
 */
#include "engine/script/translations.h"


#include "engine/base/error.h"
#include "engine/base/file_bytes.h"
#include "engine/base/text.h"

namespace kox {

std::vector<std::string> readLinesIfPresent(const std::string& file) {
  FileBytes read = readFileBytes(file);
  // A missing file is not an error: the table stays empty, so every lookup through it keeps the
  // current value.
  if (read.status == FileRead::kMissing) return {};
  if (read.status == FileRead::kCannotOpen) throw EngineError("Failed to open the translation table " + file);
  if (read.status == FileRead::kCannotRead) throw EngineError("Failed to read the translation table " + file);
  std::vector<std::string> lines;
  // Each line is copied into an owned string before read goes out of scope.
  for (std::string_view line : splitLines(read.bytes)) lines.emplace_back(line);
  return lines;
}

TranslationTables::TranslationTables(std::vector<std::string> keys, std::vector<std::string> translated,
                                     std::vector<std::string> original, std::vector<std::string> dialogMap)
    : keys_(std::move(keys)),
      translated_(std::move(translated)),
      original_(std::move(original)),
      dialogMap_(std::move(dialogMap)) {}

TranslationTables TranslationTables::load(const std::string& supportFolder, std::string_view productTitle,
                                          std::string_view language) {
  // The key table is named after the product title and the translated table after the language.
  // File names are appended directly, so the folder string must already end in its separator.
  return TranslationTables(readLinesIfPresent(supportFolder + std::string(productTitle) + ".mtx"),
                           readLinesIfPresent(supportFolder + "translations." + std::string(language)),
                           readLinesIfPresent(supportFolder + "translations.Original"),
                           readLinesIfPresent(supportFolder + "translations.Map"));
}

std::string TranslationTables::translatedParameter(std::string_view currentValue, std::string_view key, size_t k,
                                                   const BuildConstants& constants) const {
  std::string result(currentValue);
  const std::string mode = constants.expand("#LOCMODE#");
  // VARSONLY, matched in any letter case, stops here unless the key holds both markers.
  if (equalsIgnoreCase(mode, "VARSONLY") &&
      (key.find("ZOZIVORA$") == std::string_view::npos || key.find("$ZOZIVORA") == std::string_view::npos))
    return result;

  size_t keyLine = keys_.find(key);
  if (keyLine == std::string::npos || k == 0) return result;
  const size_t line = keyLine + k - 1;
  // NEWONLY needs an untranslated text at this line that equals the current value exactly. The
  // mode name itself is compared case-sensitively here.
  if (mode == "NEWONLY" && (line >= original_.size() || original_[line] != currentValue)) return result;
  if (line >= translated_.size()) return result;
  // Only the translated text is expanded, so original_ above is compared exactly as it stands in
  // the file.
  return constants.expand(translated_[line]);
}

}  // namespace kox
