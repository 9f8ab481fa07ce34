#include "app/QuendrixApp.h"

#include "app/LaunchOptions.h"
#include "app/QuendrixDlg.h"
#include "sys/Process.h"
#include "text/TextCodec.h"

std::u16string CQuendrixApp::ModuleDir() { return text::FromUtf8(sys::ExecutableFolder()); }

int CQuendrixApp::Run(const LaunchOptions& options) {
  CQuendrixDlg window;
  if (!window.StartUp(ModuleDir())) return kConfigFailedStatus;
  if (options.Arm) (void)window.ArmAtStart();  // a refusal was told in the window and the run log
  window.exec();
  return 0;
}
