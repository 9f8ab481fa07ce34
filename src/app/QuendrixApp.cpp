#include "app/QuendrixApp.h"

#include <filesystem>
#include <system_error>

#include "app/QuendrixDlg.h"
#include "text/TextCodec.h"

std::u16string CQuendrixApp::ModuleDir() {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return u"./";
  return text::FromUtf8(executable.parent_path().string() + "/");
}

int CQuendrixApp::Run() {
  CQuendrixDlg window;
  if (!window.StartUp(ModuleDir())) return kConfigFailedStatus;
  window.exec();
  return 0;
}
