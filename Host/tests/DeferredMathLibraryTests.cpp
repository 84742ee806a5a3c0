// The math functions orvane defines itself hand over to the math library's
// own: each gives the library's result, for its own argument and result
// types (a float function declared with doubles would read and return the
// wrong registers). This program is built with those definitions.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <functional>
#include <string>

namespace {

// Volatile, so that the compiler cannot work a call out itself.
volatile double half = 0.5, two = 2.0, ten = 10.0, seven = 7.0, three = 3.0, e = 2.718281828459045;
volatile float one = 1.0F;

TEST(DeferredMathLibrary, EachFunctionGivesTheLibrarysResult) {
  double whole = 0;
  const struct {
    const char* name;
    std::function<double()> call;
    double expected;
  } cases[] = {
      {"ceil", [] { return ::ceil(two + half); }, 3.0},
      {"fmod", [] { return ::fmod(seven, three); }, 1.0},
      {"log", [] { return ::log(e); }, 1.0},
      {"modf", [&] { return ::modf(two + half, &whole); }, 0.5},
      {"pow", [] { return ::pow(two, ten); }, 1024.0},
      {"round", [] { return ::round(two + half); }, 3.0},
      {"llround", [] { return static_cast<double>(::llround(-(two + half))); }, -3.0},
      {"expf", [] { return static_cast<double>(::expf(one)); }, 2.7182817},
      {"tanhf", [] { return static_cast<double>(::tanhf(one)); }, 0.7615942},
  };
  for (const auto& c : cases) EXPECT_NEAR(c.call(), c.expected, 1e-6) << c.name;
  EXPECT_EQ(whole, 2.0);
}

TEST(DeferredMathLibrary, TheRoundingModeIsTheProcesssOwn) {
  const int before = ::fegetround();
  EXPECT_EQ(before, FE_TONEAREST);
  ASSERT_EQ(::fesetround(FE_UPWARD), 0);
  EXPECT_EQ(::fegetround(), FE_UPWARD);
  EXPECT_EQ(std::nearbyint(two + half), 3.0) << "the mode set is the one the processor rounds with";
  ASSERT_EQ(::fesetround(before), 0);
}

}  // namespace
