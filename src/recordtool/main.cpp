/*
 * Calls sys::ShareNewFilesWithGroup first, then returns RunRecordCommand's result for the
 * arguments after the program name.
 */
#include <iostream>
#include <string>
#include <vector>

#include "recordtool/RecordCommand.h"
#include "sys/Process.h"

int main(int argc, char** argv) {
  sys::ShareNewFilesWithGroup();
  const std::vector<std::string> args(argv + 1, argv + argc);
  return RunRecordCommand(args, std::cout, std::cerr);
}
