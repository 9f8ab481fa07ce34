/*
 * Assembles a test station over a simulated device bus. The constructor picks the bus folder,
 * points DEVSIM_BUS_DIR at it, writes a loader file, loads the English texts and initializes the
 * real device library, recording the outcome in ready_. Scene methods forward to the bus control,
 * and each read takes a fresh bus snapshot. Waits poll the fake window's history of the
 * device-state control, one entry per monitor cycle. Press clears the window, arms it, prepares a
 * job and waits for it, and the destructor ends the monitor and any job before restoring the
 * environment.
 */
#include "support/bus/BusStation.h"

#include <stdlib.h>

#include <cctype>

#include "app/ControlIds.h"
#include "engine/JobPreparation.h"
#include "engine/StartUp.h"
#include "support/TestPaths.h"
#include "text/SafeFormat.h"
#include "text/TextCodec.h"

namespace {

struct FirstItemValue {
  ItemId Id;
  const char16_t* Current;
};

// The starting values Select gives each item, with a range of kRangeSize values; FirstValue
// answers empty text for an item not listed.
constexpr FirstItemValue kFirstValues[] = {
    {ItemId::DS, u"SN0001"},       {ItemId::WM, u"001122334455"},   {ItemId::BM, u"0011223344A0"},
    {ItemId::LM, u"0011223344B0"}, {ItemId::IM, u"49015420323751"},
};

constexpr int32_t kRangeSize = 10;

// The text key shown for each device mode; an unlisted value gives an empty key.
const char16_t* StateKey(devsim::DeviceMode mode) {
  switch (mode) {
    case devsim::DeviceMode::Msc: return u"IDS_INFO_DEVICE_MSC";
    case devsim::DeviceMode::Adb: return u"IDS_INFO_DEVICE_ADB";
    case devsim::DeviceMode::Maskrom: return u"IDS_INFO_DEVICE_MASKROM";
    case devsim::DeviceMode::Loader: return u"IDS_INFO_DEVICE_LOADER";
  }
  return u"";
}

}  // namespace

// busDir_ is declared before busFolder_ and bus_, so its path exists when they are built from it;
// when a folder is given, busDir_ is still made but goes unused.
BusStation::BusStation(const std::string& busFolder)
    : busFolder_(busFolder.empty() ? busDir_.Path() : busFolder),
      bus_(devsim::CBusStore(busFolder_)),
      library_(text::FromUtf8(testpaths::BinDir())) {
  // The old value is kept so the destructor can put it back, or unset the variable when there was
  // none.
  if (const char* previous = std::getenv("DEVSIM_BUS_DIR")) previousBus_ = previous;
  setenv("DEVSIM_BUS_DIR", busFolder_.c_str(), 1);
  // 4096 bytes for ChooseLoader to name in the loader box.
  Test.Dir.Write("loader.bin", std::string(4096, '\x5a'));
  const bool languageLoaded = Test.Language.Load(text::FromUtf8(testpaths::BinDir() + "/lang/English.ini"));
  Test.Language.GetLocalString(u"LANG:IDS_TEXT_APPNAME");  // makes LANG the section of plain keys
  Test.Ctx.State.LogDir = Test.Dir.WidePath();
  // The && order means the library is initialized only when it loaded and the texts loaded; any of
  // the three failing leaves ready_ false.
  ready_ = library_.Loaded() && languageLoaded && InitializeDeviceLibrary(Test.Ctx, &library_);
}

BusStation::~BusStation() {
  // The monitor and any job end before the environment is changed back, while the library is still
  // loaded.
  monitor_.Stop();
  Test.WaitForJob();
  if (previousBus_) {
    setenv("DEVSIM_BUS_DIR", previousBus_->c_str(), 1);
  } else {
    unsetenv("DEVSIM_BUS_DIR");
  }
}

int BusStation::Attach(Mode mode) {
  const auto device = bus_.Attach(mode);
  // 0 when the bus refused the attach.
  return device ? device->Id : 0;
}

int BusStation::AttachAndWait(Mode mode) {
  const int device = Attach(mode);
  // Also 0 when the mode's state text never appeared within WaitUntil's wait.
  return device != 0 && WaitForState(StateKey(mode)) ? device : 0;
}

bool BusStation::Detach(int device) { return bus_.Detach(device); }

bool BusStation::StaysAwayAfterReset(int device) { return bus_.SetAfterReset(device, std::nullopt, 0).has_value(); }

void BusStation::Fault(int device, devsim::Operation op, devsim::FaultKind kind) { bus_.SetFault(device, op, kind, 1); }

bool BusStation::SetRecord(int device, int32_t item, const std::vector<uint8_t>& bytes) {
  return bus_.SetRecord(device, item, bytes).has_value();
}

bool BusStation::EraseRecord(int device, int32_t item) {
  return bus_.SetRecord(device, item, std::nullopt).has_value();
}

std::optional<devsim::SimDevice> BusStation::Device(int device) {
  const auto bus = bus_.Snapshot();
  if (!bus) return std::nullopt;
  for (const devsim::SimDevice& candidate : bus->Devices) {
    if (candidate.Id == device) return candidate;
  }
  return std::nullopt;
}

std::optional<std::vector<uint8_t>> BusStation::Record(int device, int32_t item) {
  const auto found = Device(device);
  if (!found) return std::nullopt;
  // Items are numbered from 1, so item 1 is slot 0; an empty slot is a record never written.
  return found->Records[static_cast<size_t>(item - 1)];
}

std::vector<int32_t> BusStation::StoredItems(int device) {
  std::vector<int32_t> items;
  // Each Record call takes its own snapshot of the bus.
  for (int32_t item = 1; item <= devsim::kRecordCount; ++item) {
    if (Record(device, item)) items.push_back(item);
  }
  return items;
}

void BusStation::StartMonitor() { monitor_.Start(); }

// A cycle shows the state before it posts what a change of the device count brings; the
// next cycle begins only after those posts, so waiting for it keeps them out of what a
// test looks at next.
bool BusStation::WaitForState(const char16_t* key) {
  const std::u16string text = Text(key);
  if (!WaitUntil([&] { return Test.Window.ControlText(IDC_DEVICE_STATE) == text; })) return false;
  const size_t shown = Test.Window.ControlHistory(IDC_DEVICE_STATE).size();
  return WaitUntil([&] { return Test.Window.ControlHistory(IDC_DEVICE_STATE).size() > shown; });
}

bool BusStation::Settle() {
  // Two more history entries, one per cycle: with 5 entries it waits for 7.
  const size_t target = Test.Window.ControlHistory(IDC_DEVICE_STATE).size() + 2;
  return WaitUntil([&] { return Test.Window.ControlHistory(IDC_DEVICE_STATE).size() >= target; });
}

int BusStation::DeviceOnBusOrNew() {
  if (const auto bus = Bus().Snapshot()) {
    for (const devsim::SimDevice& device : bus->Devices) {
      // Falls through to attaching a new device when the snapshot fails or every device is
      // detached.
      if (device.State != devsim::Presence::Detached) return device.Id;
    }
  }
  return Attach(devsim::DeviceMode::Maskrom);
}

bool BusStation::MonitorSees(uint32_t devices) {
  return WaitUntil([&] {
           // The count is read under DeviceLock on each poll.
           std::lock_guard guard(Ctx().State.DeviceLock);
           return Ctx().State.DeviceCount == devices;
         }) &&
         Settle();
}

void BusStation::SelectEverything() { Select({ItemId::DS, ItemId::WM, ItemId::BM, ItemId::LM, ItemId::IM}); }

void BusStation::Select(const std::vector<ItemId>& items) {
  for (ItemId id : items) Test.SelectAuto(id, FirstValue(id), kRangeSize);
}

std::u16string BusStation::FirstValue(ItemId id) {
  for (const FirstItemValue& first : kFirstValues) {
    if (first.Id == id) return first.Current;
  }
  return {};
}

void BusStation::ChooseLoader() {
  Test.Window.SetControlText(IDC_LOADER_BOX, text::FromUtf8(Test.Dir.File("loader.bin")));
}

bool BusStation::Press(bool (*prepare)(JobContext&)) {
  // Clearing first keeps earlier lines and results out of what the test reads next; the wait runs
  // even when no job started.
  Test.Window.ClearRecords();
  Test.Ctx.State.Control.SetArmed(true);
  const bool started = prepare(Test.Ctx);
  Test.WaitForJob();
  return started;
}

bool BusStation::PressWrite() { return Press(PrepareWriteJob); }

bool BusStation::PressRead() { return Press(PrepareReadJob); }

std::u16string BusStation::Text(const char16_t* key) { return Test.Language.GetLocalString(key); }

std::u16string BusStation::Text(const char16_t* key, const std::u16string& argument) {
  return text::SafeFormat(Text(key), {argument});
}

size_t BusStation::LogPosition(const std::string& line, size_t from) const { return Test.LogText().find(line, from); }

std::u16string BusStation::Current(ItemId id) {
  // The guard is held while the value is copied out.
  auto guard = Test.Settings.Guard();
  return Test.Settings.Item(id).Current;
}

int32_t BusStation::Left(ItemId id) {
  auto guard = Test.Settings.Guard();
  return Test.Settings.Item(id).Left;
}

std::vector<uint8_t> TextRecord(const std::string& text) {
  // "ab" becomes the bytes 'a', 'b', 0.
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

std::string CaseName(const char* name) {
  std::string id;
  // The cast to unsigned char keeps isalnum's argument non-negative; "Write 1-2" becomes
  // "Write_1_2".
  for (const char* p = name; *p; ++p) id += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return id;
}
