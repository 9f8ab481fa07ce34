#pragma once

#include <cstdint>

#include "port/DevAccessApi.h"

// The device library as the core sees it: the eight operations and nothing else.
// CDevAccessLibrary reaches them in libdevaccess.so; tests put a fake in its place.
// The monitor thread and one job thread call it at the same time.
class CDevAccess {
 public:
  virtual ~CDevAccess() = default;
  virtual int32_t DA_InitializeW(DA_InitBlock block, int32_t one, const char16_t* logFolder, int32_t zero1,
                                 int32_t zero2) = 0;
  virtual int32_t DA_ScanDevice(uint32_t* count, int32_t* mscMode, int32_t* adbMode) = 0;
  virtual int32_t DA_GetDeviceInfo(int32_t* info1, int32_t* maskrom, int32_t* info3, int32_t one) = 0;
  virtual int32_t DA_SetFirmwareW(const char16_t* loaderPath, int32_t zero) = 0;
  virtual int32_t DA_DownloadBoot(int32_t zero) = 0;
  virtual int32_t DA_WriteProvisioningData(int32_t item, const uint8_t* bytes, int32_t count, int32_t zero) = 0;
  virtual int32_t DA_ReadProvisioningData(int32_t item, uint8_t* buffer, int32_t* count, int32_t zero) = 0;
  virtual int32_t DA_ResetDevice(int32_t zero) = 0;
};
