// Auto mode at the line's pace: 20 devices provisioned one after another on a simulated
// bus without latency, every item selected and Reboot on, through the real window,
// monitor and jobs. Each device leaves the bus when it restarts; the next one is attached
// once the monitor has seen the bus empty, as an operator swaps devices (a swap the
// monitor never saw would start nothing). Prints the total, its ratio to the floor that
// the fixed waits impose, and per-device figures; asserts nothing.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/ControlIds.h"
#include "app/DialogControl.h"
#include "app/QuendrixDlg.h"
#include "bus/BusControl.h"
#include "support/BenchStation.h"
#include "text/TextCodec.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kDevices = 20;
constexpr double kRebootWaitMs = 1000.0;
constexpr double kPollMs = 200.0;

// Every item from an Auto range with room for all devices; Auto and Reboot on.
// clang-format off
const std::pair<const char*, const char*> kSettings[] = {
    {"AUTO", "1"}, {"Reboot", "1"}, {"LogLevel", "1"},
    {"DSWR", "1"}, {"DSAI", "1"}, {"DSSS", "SN0001"}, {"DSSC", "SN0001"}, {"DSSD", "SN0100"},
    {"DSST", "100"}, {"DSSR", "100"},
    {"WMWR", "1"}, {"WMAI", "1"}, {"WMSS", "001122330000"}, {"WMSC", "001122330000"}, {"WMSD", "0011223300FF"},
    {"WMST", "256"}, {"WMSR", "256"},
    {"BMWR", "1"}, {"BMAI", "1"}, {"BMSS", "001122340000"}, {"BMSC", "001122340000"}, {"BMSD", "0011223400FF"},
    {"BMST", "256"}, {"BMSR", "256"},
    {"LMWR", "1"}, {"LMAI", "1"}, {"LMSS", "001122350000"}, {"LMSC", "001122350000"}, {"LMSD", "0011223500FF"},
    {"LMST", "256"}, {"LMSR", "256"},
    {"IMWR", "1"}, {"IMAI", "1"}, {"IMSS", "49015420320000"}, {"IMSC", "49015420320000"},
    {"IMSD", "49015420320099"}, {"IMST", "100"}, {"IMSR", "100"},
};
// clang-format on

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// When each device met each step.
struct DeviceTimes {
  Clock::time_point Attached, JobStarted, JobEnded;
};

void PrintSpread(const char* name, std::vector<double> values) {
  std::sort(values.begin(), values.end());
  std::printf("  %-40s min %7.1f  median %7.1f  max %7.1f ms\n", name, values.front(), values[values.size() / 2],
              values.back());
}

int DevicesHoldingEveryRecord(devsim::CBusControl& bus) {
  const auto snapshot = bus.Snapshot();
  if (!snapshot) return 0;
  return static_cast<int>(std::count_if(snapshot->Devices.begin(), snapshot->Devices.end(), [](const auto& device) {
    return std::all_of(device.Records.begin(), device.Records.end(), [](const auto& r) { return r.has_value(); });
  }));
}

// Serves the window as its event loop would, attaches each device when the line would
// (all earlier devices started and the bus seen empty since), and notes when each step
// happened. Answers fewer devices than asked for when the line stalled.
std::vector<DeviceTimes> RunLine(CQuendrixDlg& window, devsim::CBusControl& bus) {
  const SharedJobState& state = window.Context().State;
  std::vector<DeviceTimes> devices;
  size_t started = 0, ended = 0;
  bool emptySinceLastStart = true;
  const Clock::time_point limit = Clock::now() + std::chrono::seconds(10 * kDevices);
  while (ended < kDevices && Clock::now() < limit) {
    QApplication::processEvents();
    const Clock::time_point now = Clock::now();
    const bool allStarted = started == devices.size();
    if (allStarted && state.NoDevice) emptySinceLastStart = true;
    if (allStarted && emptySinceLastStart && devices.size() < kDevices) {
      const auto device = bus.Attach(devsim::DeviceMode::Maskrom);
      if (!device) break;
      bus.SetAfterReset(device->Id, std::nullopt, 0);  // taken off the line when it restarts
      devices.push_back({now, {}, {}});
    }
    if (started == ended && started < devices.size() && state.Control.IsBusy()) {
      devices[started++].JobStarted = now;
      emptySinceLastStart = false;
    } else if (started > ended && !state.Control.IsBusy()) {
      devices[ended++].JobEnded = now;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  devices.resize(ended);
  return devices;
}

void Report(const std::vector<DeviceTimes>& devices) {
  std::vector<double> detection, job, work, gap, period;
  for (size_t i = 0; i < devices.size(); ++i) {
    detection.push_back(Ms(devices[i].JobStarted - devices[i].Attached));
    job.push_back(Ms(devices[i].JobEnded - devices[i].JobStarted));
    work.push_back(job.back() - kRebootWaitMs);
    if (i == 0) continue;
    gap.push_back(Ms(devices[i].JobStarted - devices[i - 1].JobEnded));
    period.push_back(Ms(devices[i].JobStarted - devices[i - 1].JobStarted));
  }
  const double total = Ms(devices.back().JobEnded - devices.front().Attached);
  const double waitFloor = kDevices * kRebootWaitMs;
  const double pollFloor = kDevices * (kRebootWaitMs + kPollMs);
  std::printf("total, first attach to last job end: %.0f ms\n", total);
  std::printf("ratio to the reboot waits alone, %d x %.0f ms = %.0f ms: %.3f\n", kDevices, kRebootWaitMs, waitFloor,
              total / waitFloor);
  std::printf("ratio to the reboot waits plus one whole poll each, %d x %.0f ms = %.0f ms: %.3f\n", kDevices,
              kRebootWaitMs + kPollMs, pollFloor, total / pollFloor);
  std::printf("per device:\n");
  PrintSpread("attach to job start", detection);
  PrintSpread("job, start to end", job);
  PrintSpread("job work besides the reboot wait", work);
  PrintSpread("previous job end to next job start", gap);
  PrintSpread("job start to next job start", period);
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  const std::string station = MakeBenchStation(kSettings);
  devsim::CBusControl bus{devsim::CBusStore(station + "bus/")};
  bus.SetLatencies(*devsim::LatencyProfileNamed("zero"));

  int messageBoxes = 0;
  MainWindowDialogs dialogs = MainWindowDialogs::Interactive();
  dialogs.MessageBox = [&](QWidget*, const QString& text, const QString&, MessageIcon) {
    ++messageBoxes;
    std::printf("message box: %s\n", text.toUtf8().constData());
  };
  CQuendrixDlg window(dialogs);
  if (!window.StartUp(text::FromUtf8(station))) return 1;
  window.show();
  FindControlAs<QLineEdit>(&window, IDC_LOADER_BOX)->setText(QString::fromStdString(station + "loader.bin"));
  FindControlAs<QPushButton>(&window, IDC_WRITE)->click();  // armed once, with no device yet

  const std::vector<DeviceTimes> devices = RunLine(window, bus);
  std::printf("%d devices, Auto mode, every item, Reboot on, zero-latency bus\n", kDevices);
  std::printf("devices written: %zu; holding all five records: %d; message boxes: %d; next serial number: %s\n",
              devices.size(), DevicesHoldingEveryRecord(bus), messageBoxes,
              text::ToUtf8(window.Settings().DS.Current).c_str());
  if (devices.size() == kDevices) Report(devices);

  window.close();
  fs::remove_all(station);
  return devices.size() == kDevices ? 0 : 1;
}
