#pragma once

#include <cstdint>

#include "items/ItemId.h"  // the record codes that the read and write operations take

// The eight operations of the device-access library, as libdevaccess.so exports them.
// Every result is 32 bits; where the system tests it, non-zero means success.
extern "C" {

// Six values passed together by value as the first argument of DA_InitializeW.
struct DA_InitBlock {
  int32_t Value[6];
};

typedef int32_t (*DA_InitializeW_t)(DA_InitBlock block, int32_t one, const char16_t* logFolder, int32_t zero1,
                                    int32_t zero2);
typedef int32_t (*DA_ScanDevice_t)(uint32_t* count, int32_t* mscMode, int32_t* adbMode);
typedef int32_t (*DA_GetDeviceInfo_t)(int32_t* info1, int32_t* maskrom, int32_t* info3, int32_t one);
typedef int32_t (*DA_SetFirmwareW_t)(const char16_t* loaderPath, int32_t zero);
typedef int32_t (*DA_DownloadBoot_t)(int32_t zero);
typedef int32_t (*DA_WriteProvisioningData_t)(int32_t item, const uint8_t* bytes, int32_t count, int32_t zero);
typedef int32_t (*DA_ReadProvisioningData_t)(int32_t item, uint8_t* buffer, int32_t* count, int32_t zero);
typedef int32_t (*DA_ResetDevice_t)(int32_t zero);

}  // extern "C"
