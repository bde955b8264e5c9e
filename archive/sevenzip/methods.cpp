#include "archive/sevenzip/methods.h"

namespace kox::sevenzip {
namespace {

struct KnownMethod {
  uint64_t id;
  const char* name;
};

// Ours and the common ones we do not decode, so a refusal can say what the
// archive uses.
constexpr KnownMethod kKnown[] = {
    {0x00, "Copy"},           {0x03, "Delta"},          {0x0A, "ARM64"},         {0x0B, "RISCV"},
    {0x21, "LZMA2"},          {0x020302, "Swap2"},      {0x020304, "Swap4"},     {0x030101, "LZMA"},
    {0x03030103, "BCJ"},      {0x0303011B, "BCJ2"},     {0x03030205, "PPC"},     {0x03030401, "IA64"},
    {0x03030501, "ARM"},      {0x03030701, "ARMT"},     {0x03030805, "SPARC"},   {0x030401, "PPMD"},
    {0x040108, "Deflate"},    {0x040109, "Deflate64"},  {0x040202, "BZip2"},     {0x040301, "Rar1"},
    {0x040302, "Rar2"},       {0x040303, "Rar3"},       {0x040305, "Rar5"},      {0x04F71101, "ZStandard"},
    {0x04F71102, "Brotli"},   {0x04F71104, "LZ4"},      {0x04F71105, "LZ5"},     {0x04F71106, "Lizard"},
    {0x04F71107, "FastLZMA2"}, {0x06F10101, "ZipCrypto"}, {0x06F10303, "RAR-AES"}, {0x06F10701, "7zAES"},
    {0x06F00181, "AES256CBC"},
};

}  // namespace

std::string methodName(uint64_t id) {
  for (const auto& known : kKnown)
    if (known.id == id) return known.name;
  return {};
}

std::string methodIdText(uint64_t id) {
  int bytes = 1;
  while (bytes < 8 && (id >> (8 * bytes)) != 0) ++bytes;
  // Written digit by digit: a printf here would carry the C library's whole
  // formatter into kox.lib.
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (int i = 2 * bytes - 1; i >= 0; --i) text += kHex[(id >> (4 * i)) & 0xF];
  return text;
}

std::string describeMethod(uint64_t id) {
  std::string name = methodName(id);
  return name.empty() ? methodIdText(id) : name + " (" + methodIdText(id) + ")";
}

}  // namespace kox::sevenzip
