#pragma once

#include <string>

#include "engine/DevAccess.h"

// The device library reached in libdevaccess.so beside the executable. It is loaded by
// its absolute path, never through the library search path, so no other copy on the
// system can stand in for it. A library that is missing, cannot be loaded or lacks one
// of the eight operations is not used at all: DA_InitializeW then answers 0, as does
// every other operation, and Failure() and LoadError() say what went wrong.
class CDevAccessLibrary : public CDevAccess {
 public:
  static constexpr char16_t kFileName[] = u"libdevaccess.so";

  // Why the library is not used; the operator's remedy differs for each.
  enum class Failure {
    None,         // loaded
    NotChosen,    // nothing at the path, not even a link: no library was chosen
    NotFound,     // a link whose target is missing, or the file vanished meanwhile
    NotLoadable,  // the loader refused it (permissions, wrong ELF, a missing operation)
  };

  // moduleDir: the executable's folder, an absolute path ("/" at the end is optional).
  explicit CDevAccessLibrary(const std::u16string& moduleDir);
  ~CDevAccessLibrary() override;
  CDevAccessLibrary(const CDevAccessLibrary&) = delete;
  CDevAccessLibrary& operator=(const CDevAccessLibrary&) = delete;

  bool Loaded() const { return handle_ != nullptr; }
  Failure LoadFailure() const { return failure_; }
  const std::string& LoadError() const { return loadError_; }  // empty when loaded
  const std::string& Path() const { return path_; }            // UTF-8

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
  struct Operations {
    DA_InitializeW_t InitializeW = nullptr;
    DA_ScanDevice_t ScanDevice = nullptr;
    DA_GetDeviceInfo_t GetDeviceInfo = nullptr;
    DA_SetFirmwareW_t SetFirmwareW = nullptr;
    DA_DownloadBoot_t DownloadBoot = nullptr;
    DA_WriteProvisioningData_t WriteProvisioningData = nullptr;
    DA_ReadProvisioningData_t ReadProvisioningData = nullptr;
    DA_ResetDevice_t ResetDevice = nullptr;
  };

  // Tells a missing choice and a dangling link apart before the loader is asked, whose
  // message is the same for both.
  [[nodiscard]] bool Present();
  bool Load();
  bool ResolveOperations();
  void Fail(Failure failure, std::string reason);

  std::string path_;
  Failure failure_ = Failure::None;
  std::string loadError_;
  void* handle_ = nullptr;
  Operations ops_;  // all set when handle_ is, none otherwise; fixed after construction
};
