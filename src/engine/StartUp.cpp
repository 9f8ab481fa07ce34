#include "engine/StartUp.h"

#include <filesystem>
#include <system_error>

#include "engine/DevAccess.h"
#include "engine/DeviceMonitor.h"
#include "engine/JobContext.h"
#include "log/RunLog.h"
#include "settings/IniSettingBase.h"
#include "sys/Paths.h"

namespace {

constexpr int32_t kRunLogOff = 4;

int32_t RunLogThreshold(int32_t logLevel) {
  switch (logLevel) {
    case 0: return -1;
    case 1: return 0;
    default: return 2;
  }
}

}  // namespace

void SettleLogFolder(JobContext& ctx) {
  {
    auto guard = ctx.Settings.Guard();
    if (ctx.Settings.LogPath.empty()) ctx.Settings.LogPath = ctx.State.ModuleDir + u"Log/";
    ctx.State.LogDir = paths::Normalised(ctx.Settings.LogPath);
  }
  const std::filesystem::path folder(paths::NativePath(ctx.State.LogDir));
  std::error_code ignored;
  if (!std::filesystem::exists(folder, ignored)) std::filesystem::create_directory(folder, ignored);
}

bool InitializeDeviceLibrary(JobContext& ctx, CDevAccess* device) {
  const DA_InitBlock block{{0, 0, 0, 30, 30, 0}};
  const bool ready = device && device->DA_InitializeW(block, 1, ctx.State.LogDir.c_str(), 0, 0) != 0;
  ctx.State.LibraryReady = ready;
  ctx.Device = ready ? device : nullptr;
  return ready;
}

void CreateRunLog(JobContext& ctx, const std::u16string& caption) {
  int32_t logLevel;
  {
    auto guard = ctx.Settings.Guard();
    logLevel = ctx.Settings.LogLevel;
  }
  if (logLevel == kRunLogOff) return;
  ctx.RunLog = std::make_unique<CRunLog>(ctx.State.LogDir + CRunLog::MakeLogFileName(), RunLogThreshold(logLevel));
  ctx.RunLog->Write(0, u"%s start run", {caption});
}

void ShutDown(JobContext& ctx, CDeviceMonitor* monitor) {
  if (monitor) monitor->Stop();
  ctx.JobThread.StopAndWait(ctx);
}
