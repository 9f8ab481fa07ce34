/*
 * Runs quendrix-access with the arguments after the program name, the built-in file path and the
 * standard streams.
 */
#include <iostream>
#include <string>
#include <vector>

#include "access/EngineerFilePath.h"
#include "accesstool/AccessCommand.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return RunAccessCommand(args, lock::EngineerFilePath(), std::cin, std::cout, std::cerr);
}
