#include <QApplication>
#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/LaunchOptions.h"
#include "app/QuendrixApp.h"
#include "record/ServerWaits.h"
#include "sys/Process.h"

namespace {

constexpr int kExitUsage = 2;

std::vector<std::string_view> ArgumentsOf(int argc, char* argv[]) { return {argv + std::min(argc, 1), argv + argc}; }

// A wrong word, --help and --version need no window, so they are answered before Qt looks
// for a display (without one, Qt's start aborts the program).
std::optional<int> AnswerWithoutWindow(const std::optional<LaunchOptions>& options, const std::string& problem) {
  if (!options) {
    std::cerr << "quendrix: " << problem << "\n(quendrix --help lists the options)\n";
    return kExitUsage;
  }
  if (options->Help) {
    std::cout << LaunchUsageText(QUENDRIX_VERSION);
    return 0;
  }
  if (options->Version) {
    std::cout << "quendrix " << QUENDRIX_VERSION << '\n';
    return 0;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char* argv[]) {
  sys::ShareNewFilesWithGroup();
  std::string problem;
  const auto options = ParseLaunchOptions(ArgumentsOf(argc, argv), &problem);
  if (const auto status = AnswerWithoutWindow(options, problem)) return *status;
  QApplication application(argc, argv);
  // This is the window's thread: a record call made here never waits for a server that went.
  record::LetThisThreadWaitForServers(false);
  CQuendrixApp quendrix;
  return quendrix.Run(*options);
}
