/*
 * Pins down Calculate, the integer operation table behind the Mathematics command, and also
 * MathematicsCommand itself. The tests cover each operation code on 64-bit wrapping arithmetic,
 * which operands must parse as numbers, and division by zero. Codes 13 to 15 form a random
 * generator whose factors and seed live in a RandomGeneratorState passed by reference, so each
 * Calculate test builds a fresh one. MathematicsCommand uses the shared ScriptRandomGenerator()
 * instead, which its test resets around each use.
 */
#include "engine/script/values/mathematics.h"

#include <gtest/gtest.h>

#include "engine/base/error.h"
#include "engine/script/command/testing/test_command_context.h"

namespace kox {
namespace {

using testing::TestCommandContext;

TEST(Calculate, OperationTable) {
  struct Case {
    const char* a;
    const char* b;
    int64_t operation;
    const char* result;
  };
  // The codes read off the numbers: 0 add, 1 subtract, 2 multiply, 3 divide, 4 remainder, 5 AND
  // (12 & 10 = 8), 6 OR (14), 7 XOR (6), 8 shift left, 9 shift right, 10 NOT, 11 first byte's code
  // and 12 character of the low byte. Codes 16 and -1 give an empty result.
  const Case cases[] = {
      {"40", "2", 0, "42"},
      {"-5", "7", 0, "2"},
      {"9223372036854775807", "1", 0, "-9223372036854775808"},  // wraps
      {"10", "25", 1, "-15"},
      {"4294967296", "4294967296", 2, "0"},  // 2^64 wraps to 0
      {"123456789", "1000", 2, "123456789000"},
      {"7", "2", 3, "3"},
      {"-7", "2", 3, "-3"},  // toward zero
      {"-9223372036854775808", "-1", 3, "-9223372036854775808"},
      {"7", "3", 4, "1"},
      {"-7", "3", 4, "-1"},  // sign of A
      {"7", "-3", 4, "1"},
      {"-9223372036854775808", "-1", 4, "0"},
      {"12", "10", 5, "8"},
      {"12", "10", 6, "14"},
      {"12", "10", 7, "6"},
      {"1", "40", 8, "1099511627776"},
      {"1", "63", 8, "-9223372036854775808"},
      {"1", "64", 8, "0"},
      {"-1", "60", 9, "15"},  // zero fill
      {"-1", "0", 9, "-1"},
      {"256", "-1", 9, "0"},
      {"0", "", 10, "-1"},
      {"5", "ignored", 10, "-6"},  // B is not read
      {"A", "", 11, "65"},
      {"\xE9t\xE9", "", 11, "233"},  // the byte, unsigned
      {"", "", 11, "0"},
      {"65", "", 12, "A"},
      {"321", "", 12, "A"},  // low byte
      {" 12", "+30", 0, "42"},
      {"1", "2", 16, ""},
      {"1", "2", -1, ""},
  };
  for (const Case& c : cases) {
    RandomGeneratorState generator;
    EXPECT_EQ(Calculate(c.a, c.b, c.operation, generator), c.result)
        << c.a << " op " << c.operation << " " << c.b;
  }
}

TEST(Calculate, NumbersAreRequiredWhereRead) {
  RandomGeneratorState generator;
  EXPECT_THROW(Calculate("x", "1", 0, generator), EngineError);
  EXPECT_THROW(Calculate("1", "x", 0, generator), EngineError);
  // An empty B does not count as zero; it is not a number, so the division throws.
  EXPECT_THROW(Calculate("1", "", 3, generator), EngineError);
  EXPECT_THROW(Calculate("1.5", "1", 0, generator), EngineError);
  EXPECT_THROW(Calculate("9223372036854775808", "1", 0, generator), EngineError);
  // Code 12 reads A as a number even though it ignores B.
  EXPECT_THROW(Calculate("x", "", 12, generator), EngineError);
  // Code 13 parses B as the increment, while code 14 sets only the seed and never parses B.
  EXPECT_THROW(Calculate("1", "x", 13, generator), EngineError);
  EXPECT_NO_THROW(Calculate("1", "x", 14, generator));
}

TEST(Calculate, DivisionByZeroIsAnError) {
  RandomGeneratorState generator;
  EXPECT_THROW(Calculate("1", "0", 3, generator), EngineError);
  EXPECT_THROW(Calculate("1", "0", 4, generator), EngineError);
  EXPECT_THROW(Calculate("0", "", 15, generator), EngineError);
  // The failed draw must not advance the seed, so it stays at its initial 0.
  EXPECT_EQ(generator.seed, 0);  // a failed draw leaves the state alone
}

TEST(Calculate, GeneratorBeforeAnySetupYieldsZero) {
  RandomGeneratorState generator;
  // With multiplier and increment both zero, every draw computes x = 0, so each result is 0.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Calculate("100", "", 15, generator), "0");
}

TEST(Calculate, GeneratorFollowsTheScriptFactors) {
  RandomGeneratorState generator;
  // Code 13 stores A as the multiplier and B as the increment. Here it returns 1103527590, the sum
  // of the two.
  EXPECT_EQ(Calculate("1103515245", "12345", 13, generator), "1103527590");
  EXPECT_EQ(generator.multiplier, 1103515245);
  EXPECT_EQ(generator.increment, 12345);
  // Code 14 keeps the low 32 bits: 4294967297 is 2^32 + 1, so the seed becomes 1.
  EXPECT_EQ(Calculate("4294967297", "", 14, generator), "1");  // low 32 bits
  EXPECT_EQ(generator.seed, 1);

  // Reference: x = m * seed + c in wrapping 32-bit arithmetic, seed = x % 32767.
  int32_t seed = 1;
  for (int i = 0; i < 20; ++i) {
    // The product is formed in uint32_t so the wrap is well defined, then read back as int32_t.
    // The draw reduces x itself by A, while the next seed is x reduced by 32767.
    int32_t x = static_cast<int32_t>(1103515245u * static_cast<uint32_t>(seed) + 12345u);
    seed = static_cast<int32_t>(int64_t{x} % 32767);
    EXPECT_EQ(Calculate("1000", "", 15, generator), std::to_string(int64_t{x} % 1000)) << "draw " << i;
    EXPECT_EQ(generator.seed, seed);
  }
}

TEST(Calculate, NegativeDrawKeepsItsSign) {
  RandomGeneratorState generator;
  // With seed 0, multiplier -1 and increment -5, the next draw computes x = -5.
  Calculate("-1", "-5", 13, generator);  // x = -seed - 5
  Calculate("0", "", 14, generator);
  // Remainders keep the dividend's sign: -5 % 3 is -2, and the seed becomes -5 % 32767, which is
  // -5.
  EXPECT_EQ(Calculate("3", "", 15, generator), "-2");  // -5 % 3
  EXPECT_EQ(generator.seed, -5);
  // INT32_MIN already fits in 32 bits, so code 14 returns it unchanged.
  EXPECT_EQ(Calculate("-2147483648", "", 14, generator), "-2147483648");
}

TEST(MathematicsCommand, StoresOnlyWhenAResultIsNamed) {
  // ScriptRandomGenerator() is shared state, so it is reset before and after the test to keep
  // other tests unaffected.
  ScriptRandomGenerator() = {};
  // P1 "$A$" expands to 21, code 2 multiplies it by 2, and P4 names the result, which is stored as
  // PRODUCT.
  TestCommandContext context("Mathematics", {"$A$", "2", "2", "product"});
  context.variables().Put("A", "21");
  MathematicsCommand(context);
  EXPECT_EQ(context.get("PRODUCT"), "42");
  EXPECT_EQ(context.writes().back().context, "Mathematics Action");

  // Without P4 nothing is stored, but the generator still moves.
  context.setParameters({"7", "3", "13", ""});
  // The empty P4 stores nothing, yet code 13 still sets the shared factors to 7 and 3.
  MathematicsCommand(context);
  EXPECT_EQ(context.writes().size(), 1u);
  EXPECT_EQ(ScriptRandomGenerator().multiplier, 7);
  EXPECT_EQ(ScriptRandomGenerator().increment, 3);
  ScriptRandomGenerator() = {};
}

TEST(MathematicsCommand, OperationCodeMustBeANumber) {
  // "add" is not a number, so the command throws before anything is written to R.
  TestCommandContext context("Mathematics", {"1", "2", "add", "R"});
  EXPECT_THROW(MathematicsCommand(context), EngineError);
  EXPECT_FALSE(context.has("R"));
}

}  // namespace
}  // namespace kox
