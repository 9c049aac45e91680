#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "tests/support/x11/ServerGamma.hpp"

// The services that need Qt run inside one QApplication on the private X server.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) {
    return RUN_ALL_TESTS();
  }
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    std::fputs("DISPLAY is not set: run these tests under tools/with-xorg.sh\n", stderr);
    return 1;
  }
  if (!dca::xtest::PrepareQtEnvironment()) {
    return 1;
  }
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
