// A test program that crashes: its CTest entry expects a failure, which
// proves that a crash under Wine ends the stage red rather than with status 0.
#include <gtest/gtest.h>

#include <cstdint>

TEST(CrashProbe, AccessViolation) {
  volatile std::uintptr_t nowhere = 0;  // read at run time: the compiler cannot see the null
  *reinterpret_cast<volatile int*>(nowhere) = 1;
}
