#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "support/TempDir.h"
#include "support/TestPaths.h"

// What one run of the built devsim command printed, and how it ended.
struct CommandRun {
  int Status;
  std::string Output;  // standard output: what scripts read
  std::string Errors;  // standard error: what the person at the terminal is told
};

// Runs the built devsim command with `arguments` as shell words, on the bus that
// DEVSIM_BUS_DIR names (the variable is inherited).
inline CommandRun RunDevsim(const std::string& arguments) {
  TempDir scratch;
  const std::string line = "'" + testpaths::BinDir() + "/devsim' " + arguments + " 2>'" + scratch.File("stderr") + "'";
  FILE* pipe = popen(line.c_str(), "r");
  if (!pipe) return {-1, "", ""};
  std::string output;
  char chunk[512];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, got);
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output, scratch.Read("stderr")};
}
