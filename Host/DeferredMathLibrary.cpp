// The math library is loaded the first time one of its functions is called,
// not at start-up. Loading a library costs a small preview about a tenth of
// its time, and orvane calls these few functions only for a byte count, an
// image's size, a progress bar, and inside ICU and the C++ runtime on paths a
// preview of Markdown does not take. Each definition hands over to the
// library's own function, so every result is the library's.
//
// A function the program calls that is not here makes the linker name the
// math library as needed again (the start-up tests notice): add it here.
//
// These are called from C code and from functions that must not throw: a
// math library that cannot be loaded ends the process with the loader's
// reason, as it would have failed to start with it.
//
// <math.h> is not included: in C++ it adds overloads for other types under
// the same names. Each definition here declares the C function itself.
#include "Platform/Process/DeferredLibrary.hpp"

namespace {
constexpr orvane::platform::DeferredLibrary libm{"libm.so.6"};
}  // namespace

extern "C" {
double(ceil)(double x) noexcept { return ORVANE_DEFERRED(libm, ceil)(x); }
double(fmod)(double x, double y) noexcept { return ORVANE_DEFERRED(libm, fmod)(x, y); }
double(log)(double x) noexcept { return ORVANE_DEFERRED(libm, log)(x); }
double(modf)(double x, double* whole) noexcept { return ORVANE_DEFERRED(libm, modf)(x, whole); }
double(pow)(double x, double y) noexcept { return ORVANE_DEFERRED(libm, pow)(x, y); }
double(round)(double x) noexcept { return ORVANE_DEFERRED(libm, round)(x); }
long long(llround)(double x) noexcept { return ORVANE_DEFERRED(libm, llround)(x); }
float(expf)(float x) noexcept { return ORVANE_DEFERRED(libm, expf)(x); }
float(tanhf)(float x) noexcept { return ORVANE_DEFERRED(libm, tanhf)(x); }
int(fegetround)() noexcept { return ORVANE_DEFERRED(libm, fegetround)(); }
int(fesetround)(int mode) noexcept { return ORVANE_DEFERRED(libm, fesetround)(mode); }
}
