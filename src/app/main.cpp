#include <QApplication>

#include "app/QuendrixApp.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  CQuendrixApp quendrix;
  return quendrix.Run();
}
