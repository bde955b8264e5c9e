/*
 * Turns the text form of a form description into a FormObject tree and, through writeFormFile,
 * into its binary form. A Lexer reads the text once and counts lines as it goes. It cuts the text
 * into tokens: dotted symbols, raw number spellings, strings already decoded to UTF-16 code units,
 * hex binary blocks and single punctuation characters. FormTextParser keeps one token of lookahead
 * in token_, refilled by advance(), and descends the grammar below, building a FormValue whose
 * type follows the spelling and size of each literal. Every error, in the lexer or the parser,
 * throws EngineError prefixed with its line, so a parse either returns a whole tree or nothing.
 */
#include "engine/dialogs/form_text.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "engine/base/error.h"
#include "engine/base/text.h"
#include "engine/dialogs/form_reader.h"
#include "engine/dialogs/form_writer.h"

namespace kox {

namespace {

// ---------------------------------------------------------------------------
// Tokens

enum class TokenKind { End, Symbol, String, Number, Binary, Punct };

// One lexed unit. Only the member that matches kind is filled, and line is where the token starts,
// which every error about it reports.
struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;          // Symbol: the name; Number: the digits; Punct: the character
  std::u16string units;      // String: the characters as code units
  std::vector<uint8_t> bytes;  // Binary
  int line = 1;
};

bool isIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isIdentChar(char c) { return isIdentStart(c) || isDigit(c); }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
// Assumes c already passed isHexDigit; letters are folded to lower case, so 'C' and 'c' both give
// 12, and '0' to '9' give 0 to 9.
int hexValue(char c) { return isDigit(c) ? c - '0' : asciiLower(c) - 'a' + 10; }

// Lexer and parser errors both end here, so every message starts with "line N: ".
[[noreturn]] void failOnLine(int line, const std::string& message) {
  throw EngineError("line " + std::to_string(line) + ": " + message);
}

// Hands out tokens on demand from a view of the text; the text must outlive the lexer, and pos_
// and line_ only move forward.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  // Picks the kind from the first character alone: a letter or underscore starts a symbol, a digit
  // or "$" a number, a quote or "#" a string, "{" binary data, and anything else a one-character
  // Punct. At the end of the text it returns an End token carrying the current line.
  Token next() {
    skipBlanks();
    Token token;
    token.line = line_;
    if (pos_ >= text_.size()) return token;
    const char c = text_[pos_];
    if (isIdentStart(c)) {
      token.kind = TokenKind::Symbol;
      token.text = symbol();
    } else if (isDigit(c) || c == '$') {
      token.kind = TokenKind::Number;
      token.text = number();
    } else if (c == '\'' || c == '#') {
      token.kind = TokenKind::String;
      token.units = string();
    } else if (c == '{') {
      token.kind = TokenKind::Binary;
      token.bytes = binary();
    } else {
      token.kind = TokenKind::Punct;
      token.text = std::string(1, c);
      ++pos_;
    }
    return token;
  }

 private:
  void skipBlanks() {
    // Every byte at or below the space character is a blank, so tabs, carriage returns and other
    // control bytes are skipped; only "\n" advances the line count.
    while (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) <= ' ') {
      if (text_[pos_] == '\n') ++line_;
      ++pos_;
    }
  }

  // symbol = ident { "." ident }
  std::string symbol() {
    // Returns the whole dotted name as one token, for example "Form1.Edit1".
    const size_t start = pos_;
    for (;;) {
      while (pos_ < text_.size() && isIdentChar(text_[pos_])) ++pos_;
      // A dot joins another part only when a letter or underscore follows it, so in "a.5" the
      // symbol stops at "a".
      if (pos_ + 1 < text_.size() && text_[pos_] == '.' && isIdentStart(text_[pos_ + 1])) {
        ++pos_;
        continue;
      }
      return std::string(text_.substr(start, pos_ - start));
    }
  }

  // number = "$" hex-digits | digits [ "." digits ] [ ("e"|"E") [sign] digits ] [ "s" | "c" | "d" ]
  std::string number() {
    // Returns the raw spelling, suffix included; conversion and range checks happen in the parser.
    // A "$" without hex digits yields the one-character token "$", which hexInteger rejects.
    const size_t start = pos_;
    if (text_[pos_] == '$') {
      ++pos_;
      while (pos_ < text_.size() && isHexDigit(text_[pos_])) ++pos_;
      return std::string(text_.substr(start, pos_ - start));
    }
    skipDigits();
    // A fraction is taken only with a digit after the dot, so "1.5.5" ends after "1.5" and the
    // second dot becomes a Punct token that the parser rejects.
    if (pos_ + 1 < text_.size() && text_[pos_] == '.' && isDigit(text_[pos_ + 1])) {
      ++pos_;
      skipDigits();
    }
    // An "e" counts as an exponent only when digits follow, optionally after a sign; otherwise the
    // number ends before it.
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      size_t after = pos_ + 1;
      if (after < text_.size() && (text_[after] == '+' || text_[after] == '-')) ++after;
      if (after < text_.size() && isDigit(text_[after])) {
        pos_ = after;
        skipDigits();
      }
    }
    // The suffix is taken only when no identifier character follows. So "0.25s" ends in a suffix,
    // while in "1dx" the number is "1" and "dx" becomes a symbol.
    if (pos_ < text_.size() && (text_[pos_] == 's' || text_[pos_] == 'c' || text_[pos_] == 'd') &&
        !(pos_ + 1 < text_.size() && isIdentChar(text_[pos_ + 1]))) {
      ++pos_;
    }
    return std::string(text_.substr(start, pos_ - start));
  }

  void skipDigits() {
    while (pos_ < text_.size() && isDigit(text_[pos_])) ++pos_;
  }

  // string = { "'" { char | "''" } "'" | "#" code }   (parts written without blanks between)
  std::u16string string() {
    // Joins adjacent quoted parts and "#" codes written without blanks, so 'first'#13#10 is one
    // token of "first", CR, LF. Joining across blanks needs the parser's "+".
    std::u16string units;
    for (;;) {
      if (pos_ < text_.size() && text_[pos_] == '\'') {
        ++pos_;
        for (;;) {
          // A quoted part may not run past its line; the error names the line where the string
          // stopped.
          if (pos_ >= text_.size() || text_[pos_] == '\n' || text_[pos_] == '\r')
            failOnLine(line_, "the string is not closed on its line");
          const char c = text_[pos_++];
          // A doubled quote stands for one quote: the second is consumed and the first falls
          // through to be appended, so 'It''s' yields It's.
          if (c == '\'') {
            if (pos_ < text_.size() && text_[pos_] == '\'') {
              ++pos_;
            } else {
              break;
            }
          }
          // Each byte becomes one code unit of the same value with no UTF-8 decoding, so bytes
          // above 0x7F become code units 0x80 to 0xFF.
          units += static_cast<char16_t>(static_cast<unsigned char>(c));
        }
      } else if (pos_ < text_.size() && text_[pos_] == '#') {
        ++pos_;
        units += characterCode();
      } else {
        return units;
      }
    }
  }

  // code = digits | "$" hex-digits, at most 65535
  char16_t characterCode() {
    // Reads the digits after "#", in decimal or, after "$", in hex.
    const bool hex = pos_ < text_.size() && text_[pos_] == '$';
    if (hex) ++pos_;
    const size_t start = pos_;
    uint32_t code = 0;
    while (pos_ < text_.size() && (hex ? isHexDigit(text_[pos_]) : isDigit(text_[pos_]))) {
      // For #$41 the loop gives 4, then 4*16+1 = 65.
      code = code * (hex ? 16 : 10) + static_cast<uint32_t>(hexValue(text_[pos_]));
      // Checked after every digit, so the running value is at most 65535 before each
      // multiplication and the uint32_t cannot overflow however many digits follow; #70000 fails
      // on its last digit.
      if (code > 0xFFFF) failOnLine(line_, "the character code is larger than 65535");
      ++pos_;
    }
    if (pos_ == start) failOnLine(line_, "a character code is missing after \"#\"");
    return static_cast<char16_t>(code);
  }

  // binary = "{" { hex-digit hex-digit | blank } "}"
  std::vector<uint8_t> binary() {
    // Blanks, line breaks included, may sit anywhere between digits. pending holds the high nibble
    // of a byte still waiting for its low digit, or -1. For "0A0B0c" the pairs give 0x0A, 0x0B,
    // 0x0C.
    const int startLine = line_;
    ++pos_;
    std::vector<uint8_t> bytes;
    int pending = -1;
    for (;;) {
      skipBlanks();
      // Reports the line where "{" appeared, since the current line is only the last line of the
      // text.
      if (pos_ >= text_.size()) failOnLine(startLine, "the binary data is not closed with \"}\"");
      const char c = text_[pos_++];
      if (c == '}') break;
      if (!isHexDigit(c)) failOnLine(line_, std::string("\"") + c + "\" is not a hexadecimal digit");
      if (pending < 0) {
        pending = hexValue(c);
      } else {
        bytes.push_back(static_cast<uint8_t>(pending * 16 + hexValue(c)));
        pending = -1;
      }
    }
    // A digit still pending at "}" means an odd count, as in "{ABC}".
    if (pending >= 0) failOnLine(line_, "the binary data has an odd number of hexadecimal digits");
    return bytes;
  }

  std::string_view text_;
  size_t pos_ = 0;
  int line_ = 1;
};

// ---------------------------------------------------------------------------
// Parser
//
//   form        = object End
//   object      = ( "object" | "inherited" | "inline" ) header
//                 { property } { object } "end"
//   header      = [ name ":" ] class [ "[" integer "]" ]
//   property    = symbol "=" value
//   value       = number | string | symbol | set | list | collection | binary
//   number      = [ "-" | "+" ] Number
//   string      = String { "+" String }
//   set         = "[" [ symbol { "," symbol } ] "]"
//   list        = "(" { value } ")"
//   collection  = "<" { "item" [ "[" integer "]" ] { property } "end" } ">"
//   binary      = "{" hex "}"
//
// Keywords and True, False, nil and Null are matched without regard to letter
// case. Objects, lists and collections nest at most as deep as the reader allows.

class FormTextParser {
 public:
  // Reads the first token at once, so token_ always holds the next unconsumed token while any
  // grammar method runs.
  explicit FormTextParser(std::string_view text) : lexer_(text) { advance(); }

  // Exactly one top-level object is allowed; a second object or any other leftover token fails.
  FormObject form() {
    FormObject root = object();
    if (token_.kind != TokenKind::End) fail("unexpected text after the last \"end\"");
    return root;
  }

 private:
  // Properties must all come before child objects. The first loop stops at "object", "inherited",
  // "inline" or "end", so a property after a child makes expectKeyword("end") fail. The Nesting
  // guard counts this object toward the depth limit while the call runs.
  FormObject object() {
    const Nesting nesting(*this);
    FormObject result;
    if (isKeyword("inherited")) {
      result.inherited = true;
    } else if (isKeyword("inline")) {
      result.isInline = true;
    } else if (!isKeyword("object")) {
      fail("expected \"object\", \"inherited\" or \"inline\"");
    }
    advance();
    header(result);
    // A non-Symbol token such as a stray Punct ends the property loop and surfaces as an expected
    // "end" error.
    while (token_.kind == TokenKind::Symbol && !startsObject() && !isKeyword("end")) {
      result.properties.push_back(property());
    }
    while (startsObject()) result.children.push_back(object());
    expectKeyword("end");
    return result;
  }

  void header(FormObject& result) {
    // If a colon follows the first name, that name is the object name and the second is the class;
    // otherwise the object is unnamed, as in "object TBevel".
    std::string first = expectName("a class name");
    if (isPunct(':')) {
      advance();
      result.name = std::move(first);
      result.className = expectName("a class name");
    } else {
      result.className = std::move(first);
    }
    // childPos is set only when "[n]" follows the class.
    if (isPunct('[')) result.childPos = orderModifier();
  }

  // Property names may be dotted, such as Font.Name, because expectSymbol accepts any symbol.
  FormProperty property() {
    FormProperty result;
    result.name = expectSymbol("a property name");
    expectPunct('=');
    // The property name is passed down only so that error messages can name the property.
    result.value = value(result.name, false);
    return result;
  }

  // Dispatches on the token kind. A Punct leaves the switch to be matched against the sign, set,
  // list and collection openers. inList is true only for direct items of a list.
  FormValue value(const std::string& owner, bool inList) {
    switch (token_.kind) {
      case TokenKind::Number:
        return number(false);
      case TokenKind::String:
        return string();
      case TokenKind::Symbol:
        return symbolValue(owner, inList);
      case TokenKind::Binary: {
        FormValue result = FormValue::binary(std::move(token_.bytes));
        advance();
        return result;
      }
      case TokenKind::Punct:
        break;
      case TokenKind::End:
        fail("the value of " + owner + " is missing");
    }
    // A sign is its own Punct token, so "-3" arrives as "-" then "3" and the sign is applied after
    // conversion; blanks between them are also accepted.
    if (isPunct('-') || isPunct('+')) {
      const bool negative = isPunct('-');
      advance();
      if (token_.kind != TokenKind::Number) fail("expected a number after the sign");
      return number(negative);
    }
    if (isPunct('[')) return set();
    if (isPunct('(')) return list(owner);
    if (isPunct('<')) return collection(owner);
    fail("\"" + token_.text + "\" does not start a value");
  }

  // Consumes the symbol first, then matches the four reserved words without regard to case; any
  // other symbol, dotted or not, becomes an identifier.
  FormValue symbolValue(const std::string& owner, bool inList) {
    std::string name = std::move(token_.text);
    advance();
    if (equalsIgnoreCase(name, "True")) return FormValue::boolean(true);
    if (equalsIgnoreCase(name, "False")) return FormValue::boolean(false);
    if (equalsIgnoreCase(name, "nil")) return FormValue::nil();
    if (equalsIgnoreCase(name, "Null")) {
      // A Null tag inside a list would end the list.
      if (inList) fail("Null cannot be an item of the list " + owner);
      return FormValue::null();
    }
    // The message shows only the first 40 characters of the identifier.
    if (name.size() > 255) fail("the identifier " + name.substr(0, 40) + "... is longer than 255 characters");
    return FormValue::identifier(std::move(name));
  }

  // The caller has already consumed any sign. The line is saved before advance() so that errors
  // point at this number and not at the token after it.
  FormValue number(bool negative) {
    std::string digits = std::move(token_.text);
    const int line = token_.line;
    advance();
    // Hex is handled first because its digits may include c, d or E, which would otherwise be read
    // as a suffix or an exponent.
    if (digits[0] == '$') return hexInteger(digits, negative, line);
    char suffix = digits.back();
    // The suffix picks the type: s for Single, c for Currency, d for Date. It forces the floating
    // path even without a fraction, so "5s" is a Single.
    if (suffix == 's' || suffix == 'c' || suffix == 'd') {
      digits.pop_back();
    } else {
      suffix = 0;
    }
    // Without a suffix, only a dot or an exponent leads to a floating value; "10" stays an
    // integer.
    const bool isFloat = digits.find_first_of(".eE") != std::string::npos;
    if (!isFloat && suffix == 0) return decimalInteger(digits, negative, line);

    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars fails on out-of-range spellings such as 1e999 and must consume every character;
    // isfinite rejects any infinite or NaN result.
    if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value))
      failOnLine(line, "\"" + digits + "\" is not a usable number");
    if (negative) value = -value;
    switch (suffix) {
      case 's':
        if (std::fabs(value) > std::numeric_limits<float>::max()) failOnLine(line, digits + " is too large for a Single");
        // Held at the precision it is stored with, so the tree reads back equal.
        return FormValue::floating(FormValueType::Single, static_cast<float>(value));
      case 'c': {
        // Currency keeps ten-thousandths in an int64_t: 12.3456 * 10000 rounds to 123456.
        const double scaled = std::round(value * 10000.0);
        // 9.2e18 lies below the int64_t maximum of about 9.223e18, so the cast that follows cannot
        // overflow.
        if (std::fabs(scaled) >= 9.2e18) failOnLine(line, digits + " is too large for a Currency");
        return FormValue::currency(static_cast<int64_t>(scaled));
      }
      case 'd':
        return FormValue::floating(FormValueType::Date, value);
      default:
        // With no suffix the value is Extended; FormValue::floating converts it to extended bytes.
        return FormValue::floating(FormValueType::Extended, value);
    }
  }

  // Parses as unsigned so that the magnitude of INT64_MIN fits. from_chars reports out of range
  // for spellings beyond uint64_t, such as 99999999999999999999.
  static FormValue decimalInteger(const std::string& digits, bool negative, int line) {
    uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (error != std::errc() || end != digits.data() + digits.size())
      failOnLine(line, "the integer " + digits + " is too large");
    return signedInteger(magnitude, negative, digits, line);
  }

  static FormValue hexInteger(const std::string& digits, bool negative, int line) {
    if (digits.size() == 1) failOnLine(line, "hexadecimal digits are missing after \"$\"");
    uint64_t magnitude = 0;
    // Parses after the "$". "$FF" gives 255, which FormValue::integer tags Int16 because it
    // exceeds 127.
    const auto [end, error] = std::from_chars(digits.data() + 1, digits.data() + digits.size(), magnitude, 16);
    if (error != std::errc() || end != digits.data() + digits.size())
      failOnLine(line, "the integer " + digits + " is too large");
    return signedInteger(magnitude, negative, digits, line);
  }

  // A negative magnitude may be one larger than INT64_MAX. That case is produced directly as
  // INT64_MIN, because negating 9223372036854775808 as int64_t would overflow.
  static FormValue signedInteger(uint64_t magnitude, bool negative, const std::string& digits, int line) {
    constexpr uint64_t kMaxPositive = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (magnitude > kMaxPositive + (negative ? 1 : 0)) failOnLine(line, "the integer " + digits + " is too large");
    if (!negative) return FormValue::integer(static_cast<int64_t>(magnitude));
    return FormValue::integer(magnitude == kMaxPositive + 1 ? std::numeric_limits<int64_t>::min()
                                                            : -static_cast<int64_t>(magnitude));
  }

  // Joins String tokens separated by "+", across blanks and lines. If every code unit fits a byte,
  // FormValue::string chooses String or LString by length; otherwise a WString keeps the units, so
  // 'x'#8364 becomes wide.
  FormValue string() {
    std::u16string units = std::move(token_.units);
    advance();
    while (isPunct('+')) {
      advance();
      if (token_.kind != TokenKind::String) fail("expected a string after \"+\"");
      units += token_.units;
      advance();
    }
    bool narrow = true;
    for (char16_t unit : units) narrow = narrow && unit <= 0xFF;
    if (!narrow) return FormValue::wideString(std::move(units));
    std::string text;
    text.reserve(units.size());
    for (char16_t unit : units) text += static_cast<char>(unit);
    return FormValue::string(std::move(text));
  }

  // Elements are symbols separated by commas. "[]" gives an empty set, while "[a,]" or a numeric
  // element fails in expectSymbol. Sets hold no nested values and do not count toward the depth
  // limit.
  FormValue set() {
    advance();
    std::vector<std::string> items;
    if (!isPunct(']')) {
      for (;;) {
        std::string item = expectSymbol("a set element");
        if (item.size() > 255) fail("a set element is longer than 255 characters");
        items.push_back(std::move(item));
        if (!isPunct(',')) break;
        advance();
      }
    }
    expectPunct(']');
    return FormValue::set(std::move(items));
  }

  // Items are any values without separators, read until ")"; reaching the end of the text first
  // fails in value(). Nested lists count toward the same depth limit as objects.
  FormValue list(const std::string& owner) {
    const Nesting nesting(*this);
    advance();
    std::vector<FormValue> items;
    while (!isPunct(')')) items.push_back(value(owner, true));
    advance();
    return FormValue::list(std::move(items));
  }

  // Each item is "item", an optional "[n]" order, its properties and then "end"; "<>" is an empty
  // collection. Unlike objects, items cannot hold child objects.
  FormValue collection(const std::string& owner) {
    const Nesting nesting(*this);
    advance();
    std::vector<FormCollectionItem> items;
    while (!isPunct('>')) {
      expectKeyword("item");
      FormCollectionItem item;
      if (isPunct('[')) item.order = orderModifier();
      while (!isKeyword("end")) item.properties.push_back(property());
      advance();
      items.push_back(std::move(item));
    }
    advance();
    return FormValue::collection(std::move(items));
  }

  // "[" integer "]", an integer that an Int32 holds
  int64_t orderModifier() {
    // Called with token_ on "[". Only "-" is accepted as a sign here. Going through number() lets
    // the value-type rules set the range: Int8 to Int32 pass, while Int64 or a floating value
    // fails.
    advance();
    const bool negative = isPunct('-');
    if (negative) advance();
    if (token_.kind != TokenKind::Number) fail("expected an integer inside \"[ ]\"");
    const FormValue index = number(negative);
    if (!index.isInteger() || index.type() == FormValueType::Int64) fail("the index inside \"[ ]\" is not a small integer");
    expectPunct(']');
    return index.integer();
  }

  bool startsObject() const { return isKeyword("object") || isKeyword("inherited") || isKeyword("inline"); }

  // Only Symbol tokens can be keywords, so a quoted 'end' never closes anything; END and End work
  // like end.
  bool isKeyword(std::string_view keyword) const {
    return token_.kind == TokenKind::Symbol && equalsIgnoreCase(token_.text, keyword);
  }

  // Punct tokens always hold exactly one character, so text[0] is the whole token.
  bool isPunct(char c) const { return token_.kind == TokenKind::Punct && token_.text[0] == c; }

  void expectKeyword(std::string_view keyword) {
    if (!isKeyword(keyword)) fail("expected \"" + std::string(keyword) + "\"");
    advance();
  }

  void expectPunct(char c) {
    if (!isPunct(c)) fail(std::string("expected \"") + c + "\"");
    advance();
  }

  // Also enforces the 255-character limit on property names, class and object names, and set
  // elements.
  std::string expectSymbol(const std::string& what) {
    if (token_.kind != TokenKind::Symbol) fail("expected " + what);
    if (token_.text.size() > 255) fail(what + " is longer than 255 characters");
    std::string text = std::move(token_.text);
    advance();
    return text;
  }

  // Class and object names are identifiers without dots.
  std::string expectName(const std::string& what) {
    // Only a Symbol is checked for dots. Any other token kind falls through, so expectSymbol
    // reports "expected ..." for it.
    if (token_.kind == TokenKind::Symbol && !isFormIdentifier(token_.text)) fail(what + " cannot contain \".\"");
    return expectSymbol(what);
  }

  void advance() { token_ = lexer_.next(); }

  // Appends a description of the current token and uses that token's line, so messages point at
  // where the parser stopped, for example: expected "end" (found the end of the text).
  [[noreturn]] void fail(const std::string& message) const {
    std::string found;
    switch (token_.kind) {
      case TokenKind::End:
        found = "the end of the text";
        break;
      case TokenKind::String:
        found = "a string";
        break;
      case TokenKind::Binary:
        found = "binary data";
        break;
      default:
        found = "\"" + token_.text.substr(0, 40) + "\"";
    }
    failOnLine(token_.line, message + " (found " + found + ")");
  }

  // Depth guard: the constructor raises depth_ and fails once it exceeds kMaxFormNesting, and the
  // destructor lowers it when that object, list or collection returns. Copying is disabled so that
  // each level is counted once.
  class Nesting {
   public:
    explicit Nesting(FormTextParser& parser) : parser_(parser) {
      if (++parser_.depth_ > kMaxFormNesting)
        parser_.fail("objects and values nest deeper than " + std::to_string(kMaxFormNesting) + " levels");
    }
    ~Nesting() { --parser_.depth_; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

   private:
    FormTextParser& parser_;
  };

  Lexer lexer_;
  Token token_;
  // Number of objects, lists and collections currently open.
  int depth_ = 0;
};

}  // namespace

// Uses a temporary parser, so the text only has to stay alive for the call.
FormObject parseFormText(std::string_view text) { return FormTextParser(text).form(); }

// The whole tree is built before any byte is written, so a parse error produces no partial output.
std::vector<uint8_t> formTextToBinary(std::string_view text) { return writeFormFile(parseFormText(text)); }

}  // namespace kox
