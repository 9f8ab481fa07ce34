#include "app/QuendrixApp.h"

#include <QApplication>

#include "app/LaunchOptions.h"
#include "app/QuendrixDlg.h"
#include "app/TerminationSignals.h"
#include "sys/Process.h"
#include "text/TextCodec.h"

std::u16string CQuendrixApp::ModuleDir() { return text::FromUtf8(sys::ExecutableFolder()); }

// A signal closes every window as its close button would, the boxes start-up may show too;
// the main window's close stops the device side, and its end closes the record.
int CQuendrixApp::Run(const LaunchOptions& options) {
  CQuendrixDlg window;
  const CTerminationSignals termination([] { QApplication::closeAllWindows(); });
  if (!window.StartUp(ModuleDir())) return kConfigFailedStatus;
  if (termination.Received()) return 0;        // during a start-up box: the window never opens
  if (options.Arm) (void)window.ArmAtStart();  // a refusal was told in the window and the run log
  window.exec();
  return 0;
}
