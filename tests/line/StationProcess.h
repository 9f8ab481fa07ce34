#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

// A line station (the line_station program) running as a process of its own, its output
// going to a file and its standard error to that file's name with ".err". Killing it with SIGKILL is the crash a power
// cut or a hung window ends in.
class StationProcess {
 public:
  StationProcess(std::vector<std::string> args, std::string outputFile);
  ~StationProcess();
  StationProcess(const StationProcess&) = delete;
  StationProcess& operator=(const StationProcess&) = delete;

  // Starts the program again with the same arguments; false when it cannot be started.
  bool Start();
  void Kill();
  // Waits for the process to end; its exit status, or -1 when a signal ended it.
  int Wait();
  // Without waiting: the exit status (-1 for a signal) once the process has ended by itself.
  std::optional<int> Ended();
  bool Running() const { return pid_ > 0; }
  // The lines it printed, over all its runs.
  std::vector<std::string> Lines() const;
  // What it wrote to standard error, over all its runs.
  std::string Errors() const;

 private:
  std::vector<std::string> args_;
  std::string outputFile_;
  pid_t pid_ = 0;
};

// The path of the line_station program in the build.
std::string LineStationProgram();
