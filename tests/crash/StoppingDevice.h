#pragma once

#include "crash/CallBoundaries.h"
#include "engine/DevAccess.h"

// The device library with a boundary before each operation of a job (loader, download,
// record write and read, restart), forwarding every call to the real library. The
// monitor's scans are left uncounted: they run on a clock of their own, and what a crash
// leaves behind is decided by the job's calls.
class CStoppingDevice : public CDevAccess {
 public:
  CStoppingDevice(CDevAccess& real, CCallBoundaries& boundaries) : real_(real), boundaries_(boundaries) {}

  int32_t DA_InitializeW(DA_InitBlock block, int32_t one, const char16_t* logFolder, int32_t zero1,
                         int32_t zero2) override;
  int32_t DA_ScanDevice(uint32_t* count, int32_t* mscMode, int32_t* adbMode) override;
  int32_t DA_GetDeviceInfo(int32_t* info1, int32_t* maskrom, int32_t* info3, int32_t one) override;
  int32_t DA_SetFirmwareW(const char16_t* loaderPath, int32_t zero) override;
  int32_t DA_DownloadBoot(int32_t zero) override;
  int32_t DA_WriteProvisioningData(int32_t item, const uint8_t* bytes, int32_t count, int32_t zero) override;
  int32_t DA_ReadProvisioningData(int32_t item, uint8_t* buffer, int32_t* count, int32_t zero) override;
  int32_t DA_ResetDevice(int32_t zero) override;

 private:
  CDevAccess& real_;
  CCallBoundaries& boundaries_;
};
