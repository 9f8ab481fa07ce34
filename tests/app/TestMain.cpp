#include <gtest/gtest.h>

#include <QApplication>

// Window tests share one QApplication. They run without a display: the offscreen
// platform is the default, also when the test list is read at build time.
int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
