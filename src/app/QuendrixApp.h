#pragma once

#include <string>

// The application: runs the main window as a modal dialog and ends the program with it.
class CQuendrixApp {
 public:
  // The process exit status when the configuration cannot be loaded (-1 as a byte).
  static constexpr int kConfigFailedStatus = 255;

  // Runs the main window until it closes; answers the process exit status.
  int Run();

  // The folder of the running executable, ending with "/".
  static std::u16string ModuleDir();
};
