// Every test of this program runs in the isolated mode: the app group's
// settings and container are this process's own.
#include <cstdlib>

namespace {
[[maybe_unused]] const bool isolated = [] { return ::setenv("ORVANE_TESTING", "1", 1) == 0; }();
}
