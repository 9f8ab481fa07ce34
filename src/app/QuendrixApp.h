#pragma once

#include <string>

struct LaunchOptions;

// The application: runs the main window as a modal dialog and ends the program with it.
class CQuendrixApp {
 public:
  // The process exit status when the configuration cannot be loaded (-1 as a byte).
  static constexpr int kConfigFailedStatus = 255;

  // Runs the main window until it closes, as the command line's options ask (--arm arms
  // it once started); answers the process exit status.
  int Run(const LaunchOptions& options);

  // The folder of the running executable, ending with "/".
  static std::u16string ModuleDir();
};
