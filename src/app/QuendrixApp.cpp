#include "app/QuendrixApp.h"

#include "app/QuendrixDlg.h"
#include "sys/Process.h"
#include "text/TextCodec.h"

std::u16string CQuendrixApp::ModuleDir() { return text::FromUtf8(sys::ExecutableFolder()); }

int CQuendrixApp::Run() {
  CQuendrixDlg window;
  if (!window.StartUp(ModuleDir())) return kConfigFailedStatus;
  window.exec();
  return 0;
}
