#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/DevAccess.h"

// A scriptable device library: one device whose records live in memory, with answers
// and failures set by the test, and a log of the calls. Callable from any thread.
class FakeDevAccess : public CDevAccess {
 public:
  struct Scan {
    uint32_t Count = 0;
    int32_t Msc = 0;
    int32_t Adb = 0;
  };

  int32_t DA_InitializeW(DA_InitBlock block, int32_t one, const char16_t* logFolder, int32_t zero1,
                         int32_t zero2) override;
  int32_t DA_ScanDevice(uint32_t* count, int32_t* mscMode, int32_t* adbMode) override;
  int32_t DA_GetDeviceInfo(int32_t* info1, int32_t* maskrom, int32_t* info3, int32_t one) override;
  int32_t DA_SetFirmwareW(const char16_t* loaderPath, int32_t zero) override;
  int32_t DA_DownloadBoot(int32_t zero) override;
  int32_t DA_WriteProvisioningData(int32_t item, const uint8_t* bytes, int32_t count, int32_t zero) override;
  int32_t DA_ReadProvisioningData(int32_t item, uint8_t* buffer, int32_t* count, int32_t zero) override;
  int32_t DA_ResetDevice(int32_t zero) override;

  // Bus answers.
  void SetScan(Scan scan);
  void SetMaskrom(bool maskrom);
  // Called at the start of every scan, outside the fake's lock (to pace or block a test).
  void OnScan(std::function<void()> hook);

  // Device answers: the result of each operation (non-zero succeeds).
  std::atomic<int32_t> InitializeResult{1};
  std::atomic<int32_t> SetFirmwareResult{1};
  std::atomic<int32_t> DownloadBootResult{1};
  std::atomic<int32_t> WriteResult{1};
  std::atomic<int32_t> ReadResult{1};
  std::atomic<int32_t> ResetResult{1};

  // Records: what a write stores and a read returns.
  void SetRecord(int32_t item, std::vector<uint8_t> bytes);
  std::optional<std::vector<uint8_t>> Record(int32_t item);
  // Make reads of one item return other bytes than were stored, or claim another count.
  void SetReadBack(int32_t item, std::vector<uint8_t> bytes);
  void SetReportedReadCount(int32_t item, int32_t count);
  // Make the next read of one item fail (ReadResult fails every read of all items).
  void FailNextRead(int32_t item);
  // Runs inside a write of the given item (for example to request a stop meanwhile).
  void OnWrite(std::function<void(int32_t item)> hook);

  // Call log: one entry per call, such as "Write 2", "Read 2 30", "SetFirmware path".
  std::vector<std::string> Calls();
  std::vector<int32_t> WrittenItems();
  std::u16string InitializeFolder();
  int ScanCount();

 private:
  void Note(std::string call);

  std::mutex Lock;
  Scan CurrentScan;
  int32_t Maskrom = 1;
  std::function<void()> ScanHook;
  std::function<void(int32_t)> WriteHook;
  std::map<int32_t, std::vector<uint8_t>> Records;
  std::map<int32_t, std::vector<uint8_t>> ReadBacks;
  std::map<int32_t, int32_t> ReportedCounts;
  std::set<int32_t> FailingReads;  // items whose next read fails
  std::vector<std::string> CallLog;
  std::u16string InitFolder;
  int Scans = 0;
};
