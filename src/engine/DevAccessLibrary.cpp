/*
 * Loads the device library from one absolute path and binds its eight operations, or records why
 * it could not. The constructor builds the path, Present checks that something is there, Load
 * opens it, and ResolveOperations looks up each symbol. If any lookup fails, the handle is closed
 * and all pointers are cleared, so the object is either fully bound or unbound. Each DA_ wrapper
 * forwards to its pointer, or answers 0 when unbound.
 */
#include "engine/DevAccessLibrary.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <type_traits>
#include <utility>

#include "text/TextCodec.h"

CDevAccessLibrary::CDevAccessLibrary(const std::u16string& moduleDir) {
  std::string folder = text::ToUtf8(moduleDir);
  // The separator is added only when missing, so "/opt/app" and "/opt/app/" both give
  // "/opt/app/libdevaccess.so".
  if (!folder.empty() && folder.back() != '/') folder += '/';
  path_ = folder + text::ToUtf8(kFileName);
  // An empty folder also fails here, because path_ would then be the bare file name.
  if (folder.empty() || folder.front() != '/') {
    // A relative name would be looked up through the search path or the working folder.
    Fail(Failure::NotLoadable, "not an absolute path: " + path_);
    return;
  }
  // When Present fails it has already set the failure, so the object stays unbound with that
  // reason.
  if (Present()) Load();
}

CDevAccessLibrary::~CDevAccessLibrary() {
  if (handle_) dlclose(handle_);
}

void CDevAccessLibrary::Fail(Failure failure, std::string reason) {
  failure_ = failure;
  loadError_ = std::move(reason);
}

bool CDevAccessLibrary::Present() {
  struct stat info {};
  // lstat looks at a link itself, so ENOENT means nothing at all is at the path. Other errors,
  // such as a permission denied, count as not loadable.
  if (::lstat(path_.c_str(), &info) != 0) {
    const int error = errno;
    Fail(error == ENOENT ? Failure::NotChosen : Failure::NotLoadable, path_ + ": " + std::strerror(error));
    return false;
  }
  // stat follows the link. If it fails with ENOENT after lstat succeeded, the path is a dangling
  // link. Any other stat error is left for dlopen to report.
  if (::stat(path_.c_str(), &info) != 0 && errno == ENOENT) {
    Fail(Failure::NotFound, path_ + ": the file it links to is missing");
    return false;
  }
  return true;
}

bool CDevAccessLibrary::Load() {
  // Clears any earlier message, so the dlerror after a failed dlopen reports this call.
  dlerror();
  // RTLD_NOW resolves the library's own dependencies at once, so a missing one fails here rather
  // than at a later call.
  handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* reason = dlerror();
    // The file can go between the look and the load.
    Fail(::access(path_.c_str(), F_OK) != 0 ? Failure::NotFound : Failure::NotLoadable,
         reason ? reason : "cannot load " + path_);
    return false;
  }
  if (ResolveOperations()) return true;
  // Undoes any partial resolution, so no pointer outlives the closed handle.
  dlclose(handle_);
  handle_ = nullptr;
  ops_ = {};
  return false;
}

bool CDevAccessLibrary::ResolveOperations() {
  bool all = true;
  // Keeps going after a miss, so the message names every absent symbol, for example "<path> lacks
  // DA_ScanDevice, DA_ResetDevice".
  auto resolve = [&](const char* name, auto& slot) {
    dlerror();
    void* address = dlsym(handle_, name);
    if (address) {
      // Casts to the slot's own function-pointer type, taken from the referenced slot.
      slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(address);
      return;
    }
    Fail(Failure::NotLoadable, loadError_ + (loadError_.empty() ? path_ + " lacks " : ", ") + name);
    all = false;
  };
  resolve("DA_InitializeW", ops_.InitializeW);
  resolve("DA_ScanDevice", ops_.ScanDevice);
  resolve("DA_GetDeviceInfo", ops_.GetDeviceInfo);
  resolve("DA_SetFirmwareW", ops_.SetFirmwareW);
  resolve("DA_DownloadBoot", ops_.DownloadBoot);
  resolve("DA_WriteProvisioningData", ops_.WriteProvisioningData);
  resolve("DA_ReadProvisioningData", ops_.ReadProvisioningData);
  resolve("DA_ResetDevice", ops_.ResetDevice);
  return all;
}

int32_t CDevAccessLibrary::DA_InitializeW(DA_InitBlock block, int32_t one, const char16_t* logFolder, int32_t zero1,
                                          int32_t zero2) {
  // Answers 0 when the library is unbound, as every wrapper below does.
  return ops_.InitializeW ? ops_.InitializeW(block, one, logFolder, zero1, zero2) : 0;
}

int32_t CDevAccessLibrary::DA_ScanDevice(uint32_t* count, int32_t* mscMode, int32_t* adbMode) {
  return ops_.ScanDevice ? ops_.ScanDevice(count, mscMode, adbMode) : 0;
}

int32_t CDevAccessLibrary::DA_GetDeviceInfo(int32_t* info1, int32_t* maskrom, int32_t* info3, int32_t one) {
  return ops_.GetDeviceInfo ? ops_.GetDeviceInfo(info1, maskrom, info3, one) : 0;
}

int32_t CDevAccessLibrary::DA_SetFirmwareW(const char16_t* loaderPath, int32_t zero) {
  return ops_.SetFirmwareW ? ops_.SetFirmwareW(loaderPath, zero) : 0;
}

int32_t CDevAccessLibrary::DA_DownloadBoot(int32_t zero) { return ops_.DownloadBoot ? ops_.DownloadBoot(zero) : 0; }

int32_t CDevAccessLibrary::DA_WriteProvisioningData(int32_t item, const uint8_t* bytes, int32_t count, int32_t zero) {
  return ops_.WriteProvisioningData ? ops_.WriteProvisioningData(item, bytes, count, zero) : 0;
}

int32_t CDevAccessLibrary::DA_ReadProvisioningData(int32_t item, uint8_t* buffer, int32_t* count, int32_t zero) {
  return ops_.ReadProvisioningData ? ops_.ReadProvisioningData(item, buffer, count, zero) : 0;
}

int32_t CDevAccessLibrary::DA_ResetDevice(int32_t zero) { return ops_.ResetDevice ? ops_.ResetDevice(zero) : 0; }
