// The running main window's costs: time from process start to the window on screen,
// CPU spent while it idles with its device monitor, and adding 100,000 message lines (time,
// and resident memory once the list is full and after as many lines again).
// Prints figures; asserts nothing.
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/ControlIds.h"
#include "app/DialogControl.h"
#include "app/QuendrixDlg.h"
#include "app/controls/XListBox.h"
#include "port/MessageLine.h"
#include "text/TextCodec.h"

namespace {

namespace fs = std::filesystem;

// Seconds since boot at which this process started (clock-tick resolution).
double ProcessStartSinceBoot() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 22; ++i) fields >> field;  // field 22: starttime
  return std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double UptimeSeconds() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A station folder as the window finds it beside its executable.
std::string MakeStation() {
  const std::string bin = QUENDRIX_BIN_DIR;
  std::string folder = (fs::temp_directory_path() / "quendrix-bench-XXXXXX").string();
  if (!mkdtemp(folder.data())) std::exit(1);
  folder += "/";
  fs::copy(bin + "/config.ini.default", folder + "config.ini");
  fs::copy(bin + "/lang", folder + "lang", fs::copy_options::recursive);
  fs::create_symlink(bin + "/libdevaccess.so", folder + "libdevaccess.so");
  fs::create_directory(folder + "bus");
  setenv("DEVSIM_BUS_DIR", (folder + "bus").c_str(), 1);
  return folder;
}

// The process's resident memory now, in MiB.
double ResidentMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
  return 0.0;
}

// Runs the event loop as exec() would, for a while.
void Serve(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  const std::string station = MakeStation();

  MainWindowDialogs dialogs = MainWindowDialogs::Interactive();
  dialogs.MessageBox = [](QWidget*, const QString& text, const QString&, MessageIcon) {
    std::printf("message box: %s\n", text.toUtf8().constData());
  };
  CQuendrixDlg window(dialogs);
  if (!window.StartUp(text::FromUtf8(station))) return 1;
  window.show();
  while (!window.windowHandle() || !window.windowHandle()->isExposed()) QApplication::processEvents();
  QApplication::processEvents();
  std::printf("process start to window shown: %.0f ms (clock-tick resolution)\n",
              (UptimeSeconds() - ProcessStartSinceBoot()) * 1000.0);

  constexpr int kIdleMilliseconds = 10000;
  const double cpuBefore = CpuSeconds();
  Serve(kIdleMilliseconds);
  const double cpuIdle = CpuSeconds() - cpuBefore;
  std::printf("idle with the monitor: %.3f CPU s per minute of wall time (%.3f CPU s over %d s)\n",
              cpuIdle * 60000.0 / kIdleMilliseconds, cpuIdle, kIdleMilliseconds / 1000);

  constexpr int kLines = 100000;
  auto* list = FindControlAs<CXListBox>(&window, IDC_MESSAGE_LIST);
  const auto addLines = [&] {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kLines; ++i) AddMessageLine(window.Port(), u"Writing SN... 0123456789", LINE_NORMAL);
    QApplication::processEvents();
    QApplication::processEvents();
    return timer.elapsed();
  };
  const qint64 added = addLines();
  const double residentFull = ResidentMiB();
  std::printf("%d message lines posted and added: %lld ms (%.2f us per line), list holds %d\n", kLines,
              static_cast<long long>(added), added * 1000.0 / kLines, list->LineCount());
  const qint64 addedAgain = addLines();
  std::printf("%d more lines into the full list: %lld ms; resident memory %.1f MiB when full, %.1f MiB after\n", kLines,
              static_cast<long long>(addedAgain), residentFull, ResidentMiB());

  window.close();
  fs::remove_all(station);
  return 0;
}
