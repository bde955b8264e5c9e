/*
 * Parses a line-based setup source into a SetupPackage. SourceReader reads the lines once and
 * handles each by its current section: [setup] "key = value" settings fill single fields through
 * the kTextSettings and kNumberSettings tables, [script] lines build SourceCommand records, and
 * rows of the list sections are split by parseRow and appended to the package list named in
 * kListSections. Only after every line is read does finish() check the required settings and give
 * each command without an id a derived one. It also rejects clashing identifiers and copies the
 * commands into the package's parallel per-command lists. Every error message starts with
 * "file:line:".
 */
#include "tools/koxbuild/setup_source.h"

#include <charconv>
#include <optional>
#include <unordered_map>

#include "engine/base/error.h"
#include "engine/base/text.h"
#include "tools/koxbuild/source_fields.h"

namespace kox {

namespace {


// The list sections: each row holds a fixed number of fields that are
// appended to one list of the package in order.
struct ListSection {
  // Section name as written between the brackets, matched against the lower-cased header name.
  const char* header;
  // Number of fields each row must have; the fields of every row are pushed in order onto the same
  // list, so a two-field section holds name, value, name, value and so on.
  size_t fields;
  // Used only in the wrong-field-count error message.
  const char* layout;
  std::vector<std::string> SetupPackage::*list;
};

// Rows of this section go straight into the package parameters, so readRow and finish() treat it
// apart from the other list sections.
constexpr const char* kRawParameters = "raw-parameters";

// Besides setup and script, these headers are the only section names openSection accepts.
const ListSection kListSections[] = {
    {"build-constants", 2, "name | value", &SetupPackage::buildConstants},
    {"plugins", 1, "command name", &SetupPackage::pluginCommands},
    {"web-media-passwords", 2, "block | scrambled password", &SetupPackage::webMediaPasswords},
    {"component-sizes", 2, "component | size in bytes", &SetupPackage::componentSizes},
    {"file-placements", 3, "block | path in the media | target folder", &SetupPackage::filePlacements},
    {"command-headers", 2, "header | command index", &SetupPackage::commandHeaders},
    {kRawParameters, 1, "parameter line", &SetupPackage::parameters},
};

// The single values of [setup].
struct TextSetting {
  const char* key;
  // An accessor function rather than a member pointer, because some settings live inside the
  // nested productInfo.
  std::string& (*field)(SetupPackage&);
  // Checked in finish(): a missing required key fails at the line of the first [setup] header.
  bool required;
};

const TextSetting kTextSettings[] = {
    {"title", [](SetupPackage& p) -> std::string& { return p.productTitle; }, true},
    {"product-code", [](SetupPackage& p) -> std::string& { return p.productCode; }, true},
    {"revision-code", [](SetupPackage& p) -> std::string& { return p.revisionCode; }, true},
    {"publisher", [](SetupPackage& p) -> std::string& { return p.productInfo.publisher; }, false},
    {"contact", [](SetupPackage& p) -> std::string& { return p.productInfo.contact; }, false},
    {"help-link", [](SetupPackage& p) -> std::string& { return p.productInfo.helpLink; }, false},
    {"update-info-link", [](SetupPackage& p) -> std::string& { return p.productInfo.updateInfoLink; }, false},
    {"comments", [](SetupPackage& p) -> std::string& { return p.productInfo.comments; }, false},
    {"version", [](SetupPackage& p) -> std::string& { return p.productInfo.version; }, false},
    {"language-selection", [](SetupPackage& p) -> std::string& { return p.languageSelection; }, false},
    {"default-language", [](SetupPackage& p) -> std::string& { return p.defaultLanguage; }, false},
};

struct NumberSetting {
  const char* key;
  // Parsed as a whole decimal int32_t and stored through this member pointer.
  int32_t SetupPackage::*field;
};

const NumberSetting kNumberSettings[] = {
    {"code-page", &SetupPackage::codePage},
    {"build-mode", &SetupPackage::buildMode},
};

// One command of [script], collected until finish(), where absent optionals fall back: a derived
// id, an empty flag and media folder, and a line map pointing at the source line.
struct SourceCommand {
  size_t line = 0;  // of its "command =" line
  std::string name;
  std::optional<std::string> id;
  // Line of the "id =" line, or 0 when the id is derived; duplicate-id errors point here.
  size_t idLine = 0;
  std::optional<std::string> flag;
  std::optional<std::string> media;
  std::optional<std::string> lineMap;
  std::vector<std::string> params;
  // Parallel to params: the source line of each parameter, used in errors.
  std::vector<size_t> paramLines;
};

// Hashes each byte by xor and then multiply, starting from basis; derivedIdentifier seeds the
// second hash with the first result to get two different 64-bit halves.
uint64_t fnv1a(std::string_view text, uint64_t basis) {
  uint64_t hash = basis;
  for (char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001B3ull;
  }
  return hash;
}

// Spreads every input bit over the whole value (FNV alone changes few high
// bits for inputs that differ only at the end).
uint64_t mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// A GUID-shaped identifier that depends only on the setup and the position.
std::string derivedIdentifier(const SetupPackage& p, size_t index) {
  // The file name is not part of the seed, so the same source read under another name gives the
  // same identifiers, while a new title, product code or position changes them.
  const std::string seed = p.productCode + "\n" + p.productTitle + "\n" + std::to_string(index);
  const uint64_t high = mix(fnv1a(seed, 0xCBF29CE484222325ull));
  const uint64_t low = mix(fnv1a(seed, high ^ 0x9E3779B97F4A7C15ull));
  static const char kHex[] = "0123456789ABCDEF";
  std::string digits;
  // Writes each 64-bit half as 16 upper-case hex digits, most significant first, for 32 digits in
  // all.
  for (uint64_t part : {high, low})
    for (int shift = 60; shift >= 0; shift -= 4) digits += kHex[(part >> shift) & 0xF];
  // Inserting at 8, 13, 18 and 23 in turn, each index counting the dashes already added, gives the
  // 8-4-4-4-12 grouping; with the braces the result has 38 characters.
  for (size_t dash : {8, 13, 18, 23}) digits.insert(dash, 1, '-');
  return joined({"{", digits, "}"});
}

// Strips only spaces and tabs from both ends.
std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

class SourceReader {
 public:
  // Defaults set before reading; a matching [setup] setting overwrites them.
  explicit SourceReader(std::string_view fileName) : fileName_(fileName) {
    package_.languageSelection = "FALSE";
    package_.defaultLanguage = "English";
    package_.codePage = 1252;
    package_.buildMode = 0;
  }

  // Reads the whole text in one pass and then runs finish(); the package is moved out, so one
  // reader serves one read.
  SetupPackage read(std::string_view text) {
    std::vector<std::string_view> lines = splitLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
      // One-based line number that fail() reports.
      line_ = i + 1;
      try {
        readLine(lines[i]);
      } catch (const EngineError& e) {
        // Errors from fail() already carry the file prefix and pass through unchanged; those
        // thrown by the field parsers, such as an unclosed quote, get the current line added here.
        if (std::string_view(e.what()).starts_with(fileName_ + ":")) throw;
        fail(e.what());
      }
    }
    finish();
    return std::move(package_);
  }

 private:
  [[noreturn]] void failAt(size_t line, const std::string& message) const {
    throw EngineError(fileName_ + ":" + std::to_string(line) + ": " + message);
  }
  [[noreturn]] void fail(const std::string& message) const { failAt(line_, message); }

  // A package line holds no line break, and a list section cannot hold a
  // line that is exactly its end marker.
  void checkValue(const std::string& value, const char* what, bool inList) const {
    // The view is given an explicit length of 3 so that NUL is among the searched characters.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
      fail(joined({"the ", what, " holds CR, LF or NUL; a package value is one line"}));
    if (inList && value == "$")
      fail(joined({"the ", what, " cannot be a lone \"$\": it would end its package section"}));
  }

  // Blank lines and lines whose first non-blank character is '#' or ';' are skipped; a '#' later
  // on a line is part of the value.
  void readLine(std::string_view raw) {
    std::string_view line = trimBlanks(raw);
    if (line.empty() || line.front() == '#' || line.front() == ';') return;
    if (line.front() == '[') return openSection(line);
    if (section_.empty()) fail("text before the first [section]");
    if (section_ == "setup") return readSetting(line);
    if (section_ == "script") return readCommandLine(line);
    readRow(line);
  }

  void openSection(std::string_view line) {
    if (line.back() != ']') fail("a section header ends with \"]\"");
    // Section names are trimmed and case-insensitive, so "[ Setup ]" opens setup.
    std::string name = toLowerAscii(trimBlanks(line.substr(1, line.size() - 2)));
    bool known = name == "setup" || name == "script";
    for (const ListSection& s : kListSections) known = known || name == s.header;
    if (!known)
      fail("unknown section [" + name +
           "] (known: setup, script, build-constants, plugins, web-media-passwords, component-sizes, "
           "file-placements, command-headers, raw-parameters)");
    // A section may be opened again: list rows keep appending, and keys under a reopened [script]
    // attach to the last command.
    section_ = name;
    // Only the first [setup] header is kept, as the line reported for missing settings.
    if (name == "setup" && setupLine_ == 0) setupLine_ = line_;
  }

  // Only the first '=' splits, and the value goes through parseValue, so "x = a = b" gives key "x"
  // and value "a = b", and a value may be quoted.
  std::pair<std::string, std::string> splitKeyValue(std::string_view line) const {
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) fail("expected \"key = value\"");
    return {toLowerAscii(trimBlanks(line.substr(0, eq))), parseValue(line.substr(eq + 1))};
  }

  void readSetting(std::string_view line) {
    auto [key, value] = splitKeyValue(line);
    // Keys are compared lower-cased, so "Title" after "title" counts as given twice.
    if (!seenSettings_.emplace(key, line_).second) fail("\"" + key + "\" is given twice");
    for (const TextSetting& s : kTextSettings) {
      if (key != s.key) continue;
      checkValue(value, s.key, false);
      s.field(package_) = value;
      return;
    }
    for (const NumberSetting& s : kNumberSettings) {
      if (key != s.key) continue;
      int32_t number = 0;
      // A partial parse such as "12x" leaves end short of the value, and a number beyond int32_t
      // such as 99999999999 sets an error; both fail.
      auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
      if (value.empty() || error != std::errc() || end != value.data() + value.size())
        fail("\"" + key + "\" must be a decimal integer, not \"" + value + "\"");
      package_.*s.field = number;
      return;
    }
    fail("unknown setting \"" + key + "\" in [setup]");
  }

  void readCommandLine(std::string_view line) {
    std::pair<std::string, std::string> keyValue = splitKeyValue(line);
    const std::string& key = keyValue.first;
    std::string& value = keyValue.second;
    // A "command =" line starts a new command; every other key applies to the most recent one.
    if (key == "command") {
      checkValue(value, "command name", true);
      SourceCommand& command = commands_.emplace_back();
      command.line = line_;
      command.name = value;
      return;
    }
    if (commands_.empty()) fail("\"" + key + "\" before the first \"command =\" line");
    SourceCommand& command = commands_.back();
    // Each of these keys may appear once per command, and unlike a param its value cannot be a
    // lone "$".
    auto setOnce = [&](std::optional<std::string>& field, const char* what) {
      if (field) fail(joined({"the command already has its ", what}));
      checkValue(value, what, true);
      field = value;
    };
    if (key == "param") {
      // inList is false here, so a lone "$" is accepted as a parameter.
      checkValue(value, "parameter", false);
      command.params.push_back(value);
      command.paramLines.push_back(line_);
    } else if (key == "id") {
      setOnce(command.id, "id");
      command.idLine = line_;
    } else if (key == "disabled") {
      // "disabled = true" stores the flag "C" and "false" stores an empty flag; "flag" takes its
      // text as is, and both fill the same field, so a command may have only one of them.
      if (equalsIgnoreCase(value, "true")) value.assign(1, 'C');
      else if (equalsIgnoreCase(value, "false")) value.clear();
      else fail("\"disabled\" is true or false, not \"" + value + "\"");
      setOnce(command.flag, "disabled flag");
    } else if (key == "flag") {
      setOnce(command.flag, "disabled flag");
    } else if (key == "media") {
      setOnce(command.media, "media folder");
    } else if (key == "line") {
      setOnce(command.lineMap, "source line");
    } else {
      fail("unknown command key \"" + key + "\" (known: command, id, disabled, flag, media, line, param)");
    }
  }

  void readRow(std::string_view line) {
    // section_ is always a list section here, because openSection accepts only known names and
    // setup and script lines never reach readRow.
    const ListSection* section = nullptr;
    for (const ListSection& s : kListSections)
      if (section_ == s.header) section = &s;
    std::vector<std::string> fields = parseRow(line);
    if (fields.size() != section->fields)
      fail("a row of [" + section_ + "] has " + std::to_string(section->fields) + " field" +
           (section->fields == 1 ? "" : "s") + " (" + section->layout + "), this one has " +
           std::to_string(fields.size()) + (section->fields == 1 ? " (quote a value that holds \"|\")" : ""));
    // Raw parameter rows may be a lone "$", like param values; rows of other sections may not.
    const bool rawParameters = section_ == kRawParameters;
    // The first raw row's line is kept so that finish() can reject param lines.
    if (rawParameters && rawParametersLine_ == 0) rawParametersLine_ = line_;
    for (std::string& field : fields) {
      checkValue(field, rawParameters ? "parameter" : "value", !rawParameters);
      (package_.*section->list).push_back(std::move(field));
    }
  }

  void finish() {
    for (const TextSetting& s : kTextSettings)
      if (s.required && !seenSettings_.contains(s.key))
        failAt(setupLine_ ? setupLine_ : 1, joined({"[setup] has no \"", s.key, "\""}));

    // Identifiers are compared upper-cased, so {x} and {X} clash.
    std::unordered_map<std::string, size_t> idIndex;  // upper-cased id -> command
    for (size_t i = 0; i < commands_.size(); ++i) {
      SourceCommand& c = commands_[i];
      // Derived identifiers enter the same index, so a written id equal to a derived one fails
      // too; the error then names the later command in order.
      if (!c.id) c.id = derivedIdentifier(package_, i);
      auto [it, fresh] = idIndex.emplace(toUpperAscii(*c.id), i);
      if (!fresh)
        failAt(c.idLine ? c.idLine : c.line, "the identifier " + *c.id + " is already the one of the command at line " +
                                                 std::to_string(commands_[it->second].line));
    }

    for (size_t i = 0; i < commands_.size(); ++i) {
      SourceCommand& c = commands_[i];
      // Command params and [raw-parameters] both fill package_.parameters, so a source may use
      // only one of them; the error points at the first param line.
      if (!c.params.empty() && rawParametersLine_ != 0)
        failAt(c.paramLines.front(), "a command has no \"param\" lines when the source has [raw-parameters] (line " +
                                         std::to_string(rawParametersLine_) + ")");
      // The engine finds a command's parameters by the first line that equals
      // its identifier; a parameter with that text would be taken for it.
      for (size_t k = 0; k < c.params.size(); ++k) {
        // Each parameter is checked against the identifiers of every command, not only its own.
        auto it = idIndex.find(toUpperAscii(c.params[k]));
        if (it != idIndex.end())
          failAt(c.paramLines[k], "a parameter cannot be the identifier of the command at line " +
                                      std::to_string(commands_[it->second].line) +
                                      ": the engine would take it for the start of that command's parameters");
      }
      // Each per-command list gets exactly one entry per command, in source order, so the lists
      // stay parallel.
      package_.commandNames.push_back(c.name);
      package_.commandIds.push_back(*c.id);
      package_.disabledFlags.push_back(c.flag.value_or(""));
      package_.commandMediaFolders.push_back(c.media.value_or(""));
      package_.sourceLineMap.push_back(c.lineMap ? *c.lineMap : fileName_ + "*" + std::to_string(c.line - 1));
      // A command without params adds no block; with command A having params 1 and 2 and command B
      // having none, parameters becomes {A's id, "1", "2"}.
      if (!c.params.empty()) {
        package_.parameters.push_back(*c.id);
        package_.parameters.insert(package_.parameters.end(), c.params.begin(), c.params.end());
      }
    }
  }

  std::string fileName_;
  // Current one-based line, or 0 before reading.
  size_t line_ = 0;
  // Lower-cased name of the open section, or empty before the first header.
  std::string section_;
  // Line of the first [setup] header, or 0 if there is none.
  size_t setupLine_ = 0;
  // Line of the first [raw-parameters] row, or 0 if there is none.
  size_t rawParametersLine_ = 0;
  // Lower-cased setting key mapped to the line that gave it.
  std::unordered_map<std::string, size_t> seenSettings_;
  std::vector<SourceCommand> commands_;
  SetupPackage package_;
};

}  // namespace

// Each call uses a new reader, so no state carries over between sources.
SetupPackage parseSetupSource(std::string_view text, std::string_view fileName) {
  return SourceReader(fileName).read(text);
}

}  // namespace kox
