/*
 * Forwards each device-library call to the wrapped real library and returns its value unchanged.
 * Before the loader, download, record write, record read and restart calls, it first crosses a
 * boundary on the shared boundaries.
 */
#include "crash/StoppingDevice.h"

// Initialization, the scan and the device info pass through with no boundary, so polling them
// never moves the crossing count.
int32_t CStoppingDevice::DA_InitializeW(DA_InitBlock block, int32_t one, const char16_t* logFolder, int32_t zero1,
                                        int32_t zero2) {
  return real_.DA_InitializeW(block, one, logFolder, zero1, zero2);
}

int32_t CStoppingDevice::DA_ScanDevice(uint32_t* count, int32_t* mscMode, int32_t* adbMode) {
  return real_.DA_ScanDevice(count, mscMode, adbMode);
}

int32_t CStoppingDevice::DA_GetDeviceInfo(int32_t* info1, int32_t* maskrom, int32_t* info3, int32_t one) {
  return real_.DA_GetDeviceInfo(info1, maskrom, info3, one);
}

// The boundary comes before the real call, so if the run is stopped at it, the device never
// received this operation.
int32_t CStoppingDevice::DA_SetFirmwareW(const char16_t* loaderPath, int32_t zero) {
  boundaries_.Cross();
  return real_.DA_SetFirmwareW(loaderPath, zero);
}

int32_t CStoppingDevice::DA_DownloadBoot(int32_t zero) {
  boundaries_.Cross();
  return real_.DA_DownloadBoot(zero);
}

int32_t CStoppingDevice::DA_WriteProvisioningData(int32_t item, const uint8_t* bytes, int32_t count, int32_t zero) {
  boundaries_.Cross();
  return real_.DA_WriteProvisioningData(item, bytes, count, zero);
}

int32_t CStoppingDevice::DA_ReadProvisioningData(int32_t item, uint8_t* buffer, int32_t* count, int32_t zero) {
  boundaries_.Cross();
  return real_.DA_ReadProvisioningData(item, buffer, count, zero);
}

int32_t CStoppingDevice::DA_ResetDevice(int32_t zero) {
  boundaries_.Cross();
  return real_.DA_ResetDevice(zero);
}
