/*
 * Plays the device library for tests: every call adds a line to CallLog, answers come from the
 * atomic result fields and from state the test set, and written records are kept in maps keyed by
 * item. All shared state sits behind Lock. The scan and write hooks are copied under the lock and
 * run after it is released, so a hook can call back into the fake without deadlocking on the
 * non-recursive mutex.
 */
#include "support/FakeDevAccess.h"

#include <algorithm>

#include "text/TextCodec.h"

int32_t FakeDevAccess::DA_InitializeW(DA_InitBlock block, int32_t one, const char16_t* logFolder, int32_t zero1,
                                      int32_t zero2) {
  std::lock_guard guard(Lock);
  InitFolder = logFolder ? logFolder : u"";
  std::string call = "Initialize";
  // The log line lists each value of the init block, then one, zero1 and zero2, separated by
  // single spaces.
  for (int32_t value : block.Value) call += " " + std::to_string(value);
  call += " " + std::to_string(one) + " " + std::to_string(zero1) + " " + std::to_string(zero2);
  CallLog.push_back(call);
  return InitializeResult;
}

int32_t FakeDevAccess::DA_ScanDevice(uint32_t* count, int32_t* mscMode, int32_t* adbMode) {
  std::function<void()> hook;
  {
    std::lock_guard guard(Lock);
    hook = ScanHook;
  }
  if (hook) hook();
  std::lock_guard guard(Lock);
  ++Scans;
  *count = CurrentScan.Count;
  *mscMode = CurrentScan.Msc;
  *adbMode = CurrentScan.Adb;
  // A scan always succeeds; what it finds is only what SetScan set.
  return 1;
}

int32_t FakeDevAccess::DA_GetDeviceInfo(int32_t* info1, int32_t* maskrom, int32_t* info3, int32_t) {
  std::lock_guard guard(Lock);
  *info1 = 0;
  *maskrom = Maskrom;
  *info3 = 0;
  return 1;
}

int32_t FakeDevAccess::DA_SetFirmwareW(const char16_t* loaderPath, int32_t) {
  Note("SetFirmware " + text::ToUtf8(loaderPath ? loaderPath : u""));
  return SetFirmwareResult;
}

int32_t FakeDevAccess::DA_DownloadBoot(int32_t) {
  Note("DownloadBoot");
  return DownloadBootResult;
}

int32_t FakeDevAccess::DA_WriteProvisioningData(int32_t item, const uint8_t* bytes, int32_t count, int32_t) {
  // The log line carries the item and the byte count, as in "Write 2 30". It is written before the
  // hook runs and even when the write then fails.
  Note("Write " + std::to_string(item) + " " + std::to_string(count));
  std::function<void(int32_t)> hook;
  {
    std::lock_guard guard(Lock);
    hook = WriteHook;
  }
  if (hook) hook(item);
  // A failing write stores nothing, so the item keeps its old record.
  if (!WriteResult) return 0;
  std::lock_guard guard(Lock);
  Records[item].assign(bytes, bytes + count);
  return 1;
}

int32_t FakeDevAccess::DA_ReadProvisioningData(int32_t item, uint8_t* buffer, int32_t* count, int32_t) {
  // Logs the buffer size the caller offered, before any failure check, so failed reads appear in
  // the log too.
  Note("Read " + std::to_string(item) + " " + std::to_string(*count));
  if (!ReadResult) return 0;
  std::lock_guard guard(Lock);
  // erase makes the failure one-shot: the next read of the same item goes on normally.
  if (FailingReads.erase(item) != 0) return 0;
  const auto readBack = ReadBacks.find(item);
  // Records[item] inserts an empty record for an unknown item, so such a read returns zero bytes
  // and Record(item) then gives an empty vector rather than nullopt.
  const std::vector<uint8_t>& bytes = readBack != ReadBacks.end() ? readBack->second : Records[item];
  // Copies at most the caller's buffer size, and nothing when that size is negative. Example: 30
  // stored bytes and *count 16 copy 16 bytes and report 16, unless SetReportedReadCount gave the
  // item another count.
  const size_t copied = std::min<size_t>(bytes.size(), static_cast<size_t>(std::max(*count, 0)));
  std::copy_n(bytes.begin(), copied, buffer);
  const auto reported = ReportedCounts.find(item);
  *count = reported != ReportedCounts.end() ? reported->second : static_cast<int32_t>(copied);
  return 1;
}

int32_t FakeDevAccess::DA_ResetDevice(int32_t) {
  Note("Reset");
  return ResetResult;
}

void FakeDevAccess::FailNextRead(int32_t item) {
  std::lock_guard guard(Lock);
  FailingReads.insert(item);
}

void FakeDevAccess::SetScan(Scan scan) {
  std::lock_guard guard(Lock);
  CurrentScan = scan;
}

void FakeDevAccess::SetMaskrom(bool maskrom) {
  std::lock_guard guard(Lock);
  Maskrom = maskrom ? 1 : 0;
}

void FakeDevAccess::OnScan(std::function<void()> hook) {
  std::lock_guard guard(Lock);
  ScanHook = std::move(hook);
}

void FakeDevAccess::SetRecord(int32_t item, std::vector<uint8_t> bytes) {
  std::lock_guard guard(Lock);
  Records[item] = std::move(bytes);
}

std::optional<std::vector<uint8_t>> FakeDevAccess::Record(int32_t item) {
  std::lock_guard guard(Lock);
  const auto found = Records.find(item);
  if (found == Records.end()) return std::nullopt;
  return found->second;
}

void FakeDevAccess::SetReadBack(int32_t item, std::vector<uint8_t> bytes) {
  std::lock_guard guard(Lock);
  ReadBacks[item] = std::move(bytes);
}

void FakeDevAccess::SetReportedReadCount(int32_t item, int32_t count) {
  std::lock_guard guard(Lock);
  ReportedCounts[item] = count;
}

void FakeDevAccess::OnWrite(std::function<void(int32_t)> hook) {
  std::lock_guard guard(Lock);
  WriteHook = std::move(hook);
}

std::vector<std::string> FakeDevAccess::Calls() {
  std::lock_guard guard(Lock);
  return CallLog;
}

std::vector<int32_t> FakeDevAccess::WrittenItems() {
  std::vector<int32_t> items;
  for (const std::string& call : Calls()) {
    // stoi reads the digits after "Write " and stops at the next space, so "Write 2 30" gives 2.
    if (call.rfind("Write ", 0) == 0) items.push_back(std::stoi(call.substr(6)));
  }
  return items;
}

std::u16string FakeDevAccess::InitializeFolder() {
  std::lock_guard guard(Lock);
  return InitFolder;
}

int FakeDevAccess::ScanCount() {
  std::lock_guard guard(Lock);
  return Scans;
}

void FakeDevAccess::Note(std::string call) {
  std::lock_guard guard(Lock);
  CallLog.push_back(std::move(call));
}
