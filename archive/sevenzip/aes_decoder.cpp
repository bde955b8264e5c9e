/*
 * Decrypts the AES-256 coder of 7z archives. The key comes from the password by hashing salt,
 * password and a counter 2^n times into one SHA-256, or from the raw salt and password when the
 * power is 0x3F. makeAesDecoder parses the coder properties, asks the context for the password and
 * caches derived keys in the context. AesSource then pulls ciphertext in 64 KiB runs and undoes
 * CBC chaining block by block with Aes256Decryptor, whose round keys come from the AES-256 key
 * expansion. The S-box and its inverse are computed at compile time.
 */
#include "archive/sevenzip/aes_decoder.h"

#include <algorithm>
#include <cstring>

#include "archive/sevenzip/sha256.h"

namespace kox::sevenzip {
namespace {

// Multiplies in GF(2^8) by shift-and-add, reducing with 0x1B whenever the high bit shifts out, as
// AES does; e.g. multiply(0x57, 2) is 0xAE and multiply(0x80, 2) is 0x1B.
constexpr uint8_t multiply(uint8_t a, uint8_t b) {
  uint8_t product = 0;
  while (b) {
    if (b & 1) product ^= a;
    a = static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
    b >>= 1;
  }
  return product;
}

struct Tables {
  uint8_t sbox[256];
  uint8_t inverseSbox[256];
};

// The S-box: multiplicative inverse in GF(2^8) followed by the affine map.
constexpr Tables makeTables() {
  Tables t{};
  for (int x = 0; x < 256; ++x) {
    // x^254 is the inverse of x (and 0 for 0): square and multiply.
    uint8_t inverse = 1, power = static_cast<uint8_t>(x);
    // Eight squarings walk the bits of 254 from the low end.
    for (unsigned e = 254; e != 0; e >>= 1) {
      if (e & 1) inverse = multiply(inverse, power);
      power = multiply(power, power);
    }
    uint8_t s = inverse;
    uint8_t result = 0x63;
    // i from 0 to 4 XORs s with its left rotations by 1 to 4, then with 0x63; i = 0 contributes s
    // itself because s >> 8 is 0.
    for (int i = 0; i < 5; ++i) result ^= static_cast<uint8_t>((s << i) | (s >> (8 - i)));
    t.sbox[x] = result;
    // The S-box is a permutation, so the inverse table is filled in the same pass.
    t.inverseSbox[result] = static_cast<uint8_t>(x);
  }
  return t;
}

constexpr Tables kTables = makeTables();

}  // namespace

// Expands the 32-byte key into 60 four-byte words, 15 round keys of 16 bytes: every eighth word
// gets rotation, S-box and the round constant, which doubles in GF(2^8) each time, and every word
// four past that gets the S-box only.
Aes256Decryptor::Aes256Decryptor(const std::array<uint8_t, 32>& key) {
  uint8_t words[60][4];
  std::memcpy(words, key.data(), 32);
  uint8_t rcon = 1;
  for (int i = 8; i < 60; ++i) {
    uint8_t temp[4];
    std::memcpy(temp, words[i - 1], 4);
    if (i % 8 == 0) {
      uint8_t first = temp[0];
      temp[0] = static_cast<uint8_t>(kTables.sbox[temp[1]] ^ rcon);
      temp[1] = kTables.sbox[temp[2]];
      temp[2] = kTables.sbox[temp[3]];
      temp[3] = kTables.sbox[first];
      rcon = multiply(rcon, 2);
    } else if (i % 8 == 4) {
      for (auto& b : temp) b = kTables.sbox[b];
    }
    for (int k = 0; k < 4; ++k) words[i][k] = words[i - 8][k] ^ temp[k];
  }
  std::memcpy(roundKeys_, words, sizeof roundKeys_);
}

void Aes256Decryptor::decryptBlock(const uint8_t in[16], uint8_t out[16]) const {
  uint8_t s[16];
  // Rounds run backwards from key 14; the state is column-major, byte r + 4c being row r of column
  // c.
  for (int i = 0; i < 16; ++i) s[i] = in[i] ^ roundKeys_[14][i];
  for (int round = 13; round >= 0; --round) {
    // Inverse ShiftRows and SubBytes: row r moves r columns to the right.
    uint8_t t[16];
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) t[r + 4 * c] = kTables.inverseSbox[s[r + 4 * ((c - r + 4) % 4)]];
    for (int i = 0; i < 16; ++i) t[i] ^= roundKeys_[round][i];
    // The last step adds key 0 and skips the inverse MixColumns.
    if (round == 0) {
      std::memcpy(out, t, 16);
      return;
    }
    for (int c = 0; c < 4; ++c) {
      const uint8_t* a = t + 4 * c;
      // Inverse MixColumns multiplies each column by the fixed matrix of 14, 11, 13 and 9.
      s[4 * c + 0] = multiply(a[0], 14) ^ multiply(a[1], 11) ^ multiply(a[2], 13) ^ multiply(a[3], 9);
      s[4 * c + 1] = multiply(a[0], 9) ^ multiply(a[1], 14) ^ multiply(a[2], 11) ^ multiply(a[3], 13);
      s[4 * c + 2] = multiply(a[0], 13) ^ multiply(a[1], 9) ^ multiply(a[2], 14) ^ multiply(a[3], 11);
      s[4 * c + 3] = multiply(a[0], 11) ^ multiply(a[1], 13) ^ multiply(a[2], 9) ^ multiply(a[3], 14);
    }
  }
}

std::array<uint8_t, 32> deriveSevenZipKey(const std::vector<uint8_t>& salt, const std::u16string& password,
                                          unsigned cyclesPower) {
  std::vector<uint8_t> passwordBytes;
  // Each UTF-16 unit becomes two bytes, low byte first.
  for (char16_t c : password) passwordBytes.insert(passwordBytes.end(), {uint8_t(c), uint8_t(c >> 8)});
  std::array<uint8_t, 32> key{};
  // For power 0x3F no hashing happens: salt then password, cut or zero-padded to 32 bytes.
  if (cyclesPower == 0x3F) {
    std::vector<uint8_t> raw = salt;
    raw.insert(raw.end(), passwordBytes.begin(), passwordBytes.end());
    std::copy_n(raw.begin(), std::min<size_t>(raw.size(), 32), key.begin());
    return key;
  }
  // One buffer per round: salt, password, then the round number.
  std::vector<uint8_t> round = salt;
  round.insert(round.end(), passwordBytes.begin(), passwordBytes.end());
  size_t counterOffset = round.size();
  round.resize(counterOffset + 8, 0);
  Sha256 sha;
  // All rounds feed one running SHA-256; the counter is 8 bytes little-endian after salt and
  // password, e.g. power 19 gives 524288 updates.
  for (uint64_t i = 0; i < (uint64_t(1) << cyclesPower); ++i) {
    for (int k = 0; k < 8; ++k) round[counterOffset + k] = static_cast<uint8_t>(i >> (8 * k));
    sha.update(round.data(), round.size());
  }
  return sha.finish();
}

namespace {

class AesSource : public DecoderSource {
 public:
  AesSource(std::unique_ptr<ByteSource> input, const std::array<uint8_t, 32>& key, const uint8_t iv[16])
      : input_(std::move(input)), aes_(key), buffer_(1 << 16) {
    std::memcpy(chain_, iv, 16);
  }

 protected:
  size_t produce(uint8_t* out, size_t size) override {
    // Refills only once the buffer is drained: up to 64 KiB are read and decrypted in place, each
    // plain block XORed with the previous cipher block, the IV for the first.
    if (ready_ == start_) {
      // Read whole blocks; a partial block can only be the (corrupt) end.
      size_t filled = 0;
      while (filled < buffer_.size()) {
        size_t got = input_->read(buffer_.data() + filled, buffer_.size() - filled);
        if (got == 0) break;
        filled += got;
      }
      if (filled % 16 != 0) corrupt("encrypted data is not a whole number of blocks");
      for (size_t offset = 0; offset < filled; offset += 16) {
        uint8_t plain[16];
        aes_.decryptBlock(buffer_.data() + offset, plain);
        for (int i = 0; i < 16; ++i) plain[i] ^= chain_[i];
        // The cipher block is saved as the next chain value before its slot is overwritten with
        // plaintext.
        std::memcpy(chain_, buffer_.data() + offset, 16);
        std::memcpy(buffer_.data() + offset, plain, 16);
      }
      start_ = 0;
      ready_ = filled;
      // An empty refill ends the stream.
      if (filled == 0) return 0;
    }
    size_t count = std::min(size, ready_ - start_);
    std::memcpy(out, buffer_.data() + start_, count);
    start_ += count;
    return count;
  }

 private:
  std::unique_ptr<ByteSource> input_;
  Aes256Decryptor aes_;
  std::vector<uint8_t> buffer_;
  uint8_t chain_[16];
  size_t start_ = 0, ready_ = 0;
};

}  // namespace

std::unique_ptr<ByteSource> makeAesDecoder(std::unique_ptr<ByteSource> input, const std::vector<uint8_t>& properties,
                                           DecodeContext& context) {
  if (properties.empty()) corrupt("missing AES properties");
  // The first byte's low six bits are the cycle power; bit 7 adds one to the salt size and bit 6
  // one to the IV size, the second byte's high and low nibbles adding the rest. E.g. 0x53 then
  // 0x0F gives power 19, no salt and a 16-byte IV, 18 bytes in all.
  unsigned cyclesPower = properties[0] & 0x3F;
  std::vector<uint8_t> salt;
  uint8_t iv[16] = {};
  // With neither bit set there is no salt and the IV stays zero.
  if (properties[0] & 0xC0) {
    if (properties.size() < 2) corrupt("bad AES properties");
    size_t saltSize = ((properties[0] >> 7) & 1) + (properties[1] >> 4);
    size_t ivSize = ((properties[0] >> 6) & 1) + (properties[1] & 0x0F);
    if (properties.size() != 2 + saltSize + ivSize) corrupt("bad AES properties");
    salt.assign(properties.begin() + 2, properties.begin() + 2 + static_cast<long>(saltSize));
    std::copy_n(properties.begin() + 2 + static_cast<long>(saltSize), ivSize, iv);
  }
  // Power 0x3F is exempt from the limit since it does no hashing.
  if (cyclesPower != 0x3F && cyclesPower > context.limits.maxKeyCyclesPower)
    unsupported("AES key derivation with 2^" + std::to_string(cyclesPower) + " rounds");
  const auto& password = context.password ? context.password->get() : std::optional<std::u16string>();
  if (!password) fail(ErrorKind::NeedPassword, "the archive is encrypted and no password was given");
  // Folders of one archive usually share salt and round count and differ in
  // their IV only: the costly derivation runs once per salt and round count
  // (the password is asked for once per archive).
  std::vector<uint8_t> derivation{static_cast<uint8_t>(cyclesPower)};
  derivation.insert(derivation.end(), salt.begin(), salt.end());
  for (const auto& [known, key] : context.keyCache)
    if (known == derivation) return std::make_unique<AesSource>(std::move(input), key, iv);
  auto key = deriveSevenZipKey(salt, *password, cyclesPower);
  context.keyCache.emplace_back(std::move(derivation), key);
  return std::make_unique<AesSource>(std::move(input), key, iv);
}

}  // namespace kox::sevenzip
