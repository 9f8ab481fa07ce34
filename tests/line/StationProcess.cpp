/*
 * Runs the line_station program as a child process, appending its standard output to the output
 * file and its standard error to that name plus ".err", and tracks the child by pid_. Start forks
 * and execs. Wait and Ended reap the child and reset pid_ to zero, so Running turns false. Lines
 * and Errors reread the files, so they cover every run.
 */
#include "StationProcess.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "support/TestPaths.h"

StationProcess::StationProcess(std::vector<std::string> args, std::string outputFile)
    : args_(std::move(args)), outputFile_(std::move(outputFile)) {}

StationProcess::~StationProcess() {
  if (!Running()) return;
  Kill();
  Wait();
}

bool StationProcess::Start() {
  // argv points into program and args_, so both must outlive the execv call.
  std::vector<char*> argv;
  std::string program = LineStationProgram();
  argv.push_back(program.data());
  for (std::string& arg : args_) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string errorFile = outputFile_ + ".err";  // made before the fork: the child only calls what is safe there
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    const int output = ::open(outputFile_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const int errors = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // Exit code 126 means the output could not be opened or redirected, and 127 means execv itself
    // failed.
    if (output < 0 || errors < 0 || ::dup2(output, STDOUT_FILENO) < 0 || ::dup2(errors, STDERR_FILENO) < 0) {
      ::_exit(126);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  pid_ = child;
  return true;
}

void StationProcess::Kill() {
  if (Running()) ::kill(pid_, SIGKILL);
}

namespace {

// Any end other than a normal exit, such as SIGKILL from Kill, gives -1.
int ExitStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

int StationProcess::Wait() {
  if (!Running()) return -1;
  int status = 0;
  // Retries only when a signal interrupted the wait.
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = 0;
  return ExitStatus(status);
}

std::optional<int> StationProcess::Ended() {
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child still runs; pid_ is then kept and the result
  // is nullopt.
  if (!Running() || ::waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
  pid_ = 0;
  return ExitStatus(status);
}

std::vector<std::string> StationProcess::Lines() const {
  std::vector<std::string> lines;
  std::ifstream in(outputFile_);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string StationProcess::Errors() const {
  std::ifstream in(outputFile_ + ".err");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string LineStationProgram() { return testpaths::BinDir() + "/line_station"; }
