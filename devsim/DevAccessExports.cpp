// libdevaccess.so: the eight device-library operations over the simulated bus.
#include <dlfcn.h>

#include <string>
#include <type_traits>

#include "bus/SimulatedBus.h"
#include "port/DevAccessApi.h"

// Gives each operation C linkage and default visibility, so it is exported under its plain,
// unmangled name whatever the build's default visibility is.
#define DA_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The folder this library was loaded from, ending with "/": the bus sits beside it
// wherever the station keeps its binaries.
std::string LibraryFolder() {
  // dladdr on a function of this library itself reports the path of the shared object that holds
  // it; if it fails or gives no file name, the bus falls back to the working folder "./".
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) || !info.dli_fname) return "./";
  std::string path = info.dli_fname;
  size_t slash = path.rfind('/');
  // Keeps the trailing slash, e.g. "/a/b/libdevaccess.so" gives "/a/b/"; a bare file name with no
  // slash also falls back to "./".
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

// One bus per process, built on first use by whichever export is called first; a function-local
// static is initialized only once even when threads race to it, so every export below shares this
// instance and its folder.
devsim::CSimulatedBus& Bus() {
  static devsim::CSimulatedBus bus(LibraryFolder());
  return bus;
}

}  // namespace

// The init block and the other arguments are ignored; the answer comes from the bus alone.
DA_EXPORT int32_t DA_InitializeW(DA_InitBlock, int32_t, const char16_t*, int32_t, int32_t) {
  return Bus().Initialize();
}

DA_EXPORT int32_t DA_ScanDevice(uint32_t* count, int32_t* mscMode, int32_t* adbMode) {
  return Bus().ScanDevice(count, mscMode, adbMode);
}

DA_EXPORT int32_t DA_GetDeviceInfo(int32_t* info1, int32_t* maskrom, int32_t* info3, int32_t) {
  return Bus().GetDeviceInfo(info1, maskrom, info3);
}

DA_EXPORT int32_t DA_SetFirmwareW(const char16_t* loaderPath, int32_t) { return Bus().SetFirmware(loaderPath); }

DA_EXPORT int32_t DA_DownloadBoot(int32_t) { return Bus().DownloadBoot(); }

DA_EXPORT int32_t DA_WriteProvisioningData(int32_t item, const uint8_t* bytes, int32_t count, int32_t) {
  return Bus().WriteRecord(item, bytes, count);
}

DA_EXPORT int32_t DA_ReadProvisioningData(int32_t item, uint8_t* buffer, int32_t* count, int32_t) {
  return Bus().ReadRecord(item, buffer, count);
}

DA_EXPORT int32_t DA_ResetDevice(int32_t) { return Bus().ResetDevice(); }

// The signatures above must stay those the loader resolves.
static_assert(std::is_same_v<decltype(&DA_InitializeW), DA_InitializeW_t>);
static_assert(std::is_same_v<decltype(&DA_ScanDevice), DA_ScanDevice_t>);
static_assert(std::is_same_v<decltype(&DA_GetDeviceInfo), DA_GetDeviceInfo_t>);
static_assert(std::is_same_v<decltype(&DA_SetFirmwareW), DA_SetFirmwareW_t>);
static_assert(std::is_same_v<decltype(&DA_DownloadBoot), DA_DownloadBoot_t>);
static_assert(std::is_same_v<decltype(&DA_WriteProvisioningData), DA_WriteProvisioningData_t>);
static_assert(std::is_same_v<decltype(&DA_ReadProvisioningData), DA_ReadProvisioningData_t>);
static_assert(std::is_same_v<decltype(&DA_ResetDevice), DA_ResetDevice_t>);
