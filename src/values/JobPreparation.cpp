#include "values/JobPreparation.h"

#include <array>
#include <optional>
#include <string>

#include "engine/JobContext.h"
#include "engine/ReadJob.h"
#include "engine/WriteJob.h"
#include "port/ControlIds.h"
#include "port/MainWindowPort.h"
#include "port/UiUpdate.h"
#include "settings/IniLocalLan.h"
#include "settings/IniSettingBase.h"
#include "text/SafeFormat.h"
#include "values/ItemChecks.h"

namespace {

// The items in the order in which they are prepared (the Bluetooth MAC before the LAN
// MAC, whose box stands above it).
struct PrepareItem {
  ItemId Id;
  int Box;
  std::u16string JobValues::*Value;
  bool (*Check)(const std::u16string&);
  const char16_t* UsedUpKey;
  const char16_t* MalformedKey;
};

bool IsNotEmpty(const std::u16string& text) { return !text.empty(); }

constexpr PrepareItem kPrepareItems[] = {
    {ItemId::DS, IDC_SN_BOX, &JobValues::Sn, IsNotEmpty, u"IDS_ERROR_OUT_OF_DEVSN", u"IDS_ERROR_INVALID_DEVSN"},
    {ItemId::WM, IDC_WIFIMAC_BOX, &JobValues::WifiMac, IsValidMac, u"IDS_ERROR_OUT_OF_WIFIMAC",
     u"IDS_ERROR_INVALID_WIFIMAC"},
    {ItemId::BM, IDC_BTMAC_BOX, &JobValues::BtMac, IsValidMac, u"IDS_ERROR_OUT_OF_BTMAC", u"IDS_ERROR_INVALID_BTMAC"},
    {ItemId::LM, IDC_LANMAC_BOX, &JobValues::LanMac, IsValidMac, u"IDS_ERROR_OUT_OF_LANMAC",
     u"IDS_ERROR_INVALID_LANMAC"},
    {ItemId::IM, IDC_IMEI_BOX, &JobValues::Imei, IsValidImei, u"IDS_ERROR_OUT_OF_IMEI", u"IDS_ERROR_INVALID_IMEI"},
};

// Why a preparation ends: a language key, and for a value message its one argument.
// An empty key ends it silently.
struct Refusal {
  std::u16string Key;
  std::optional<std::u16string> Argument;
};

// The settings that a preparation reads, copied under the settings lock so that no
// call into the window is made while the lock is held.
struct PrepareSettings {
  std::array<ItemSetting, kItemCount> Items;
  bool Auto = false;

  const ItemSetting& Item(ItemId id) const { return Items[static_cast<size_t>(id)]; }
  bool AnySelected() const {
    for (const ItemSetting& item : Items) {
      if (item.WR != 0) return true;
    }
    return false;
  }
};

PrepareSettings ReadSettings(JobContext& ctx) {
  auto guard = ctx.Settings.Guard();
  PrepareSettings settings;
  for (const PrepareItem& item : kPrepareItems) {
    settings.Items[static_cast<size_t>(item.Id)] = ctx.Settings.Item(item.Id);
  }
  settings.Auto = ctx.Settings.AUTO;
  return settings;
}

void ShowRefusal(JobContext& ctx, const Refusal& refusal) {
  if (refusal.Key.empty()) return;
  std::u16string message = ctx.Language.GetLocalString(refusal.Key);
  if (refusal.Argument) message = text::SafeFormat(message, {*refusal.Argument});
  ctx.Window.ShowMessageBox(message, ctx.Language.GetLocalString(u"IDS_ERROR_CAPTION"), MessageIcon::Error);
}

// Takes the item's value from its source into the job values; a refusal when an Auto
// range is used up.
std::optional<Refusal> TakeValue(JobContext& ctx, const PrepareItem& item, const ItemSetting& setting) {
  std::u16string& field = ctx.State.Values.*item.Value;
  switch (setting.Source()) {
    case ItemSource::Input:
      field = ctx.Window.ControlText(item.Box);
      return std::nullopt;
    case ItemSource::Auto:
      if (item.Id == ItemId::DS) {
        if (setting.SR <= 0) return Refusal{item.UsedUpKey, std::nullopt};
        field = setting.SC;
        return std::nullopt;
      }
      field = setting.SC;
      if (field.empty() || setting.SR == 0) return Refusal{item.UsedUpKey, std::nullopt};
      return std::nullopt;
    default:
      // No reader exists for File items: the field keeps what an earlier job left in it.
      return std::nullopt;
  }
}

std::optional<Refusal> PrepareItems(JobContext& ctx, const PrepareSettings& settings) {
  for (const PrepareItem& item : kPrepareItems) {
    const ItemSetting& setting = settings.Item(item.Id);
    if (setting.WR == 0) continue;
    if (auto refusal = TakeValue(ctx, item, setting)) return refusal;
    const std::u16string& field = ctx.State.Values.*item.Value;
    if (!item.Check(field)) return Refusal{item.MalformedKey, field};
    ctx.Window.SetControlText(item.Box, field);
  }
  return std::nullopt;
}

// Read under the device lock, which guards the count only.
uint32_t AttachedDevices(JobContext& ctx) {
  std::lock_guard guard(ctx.State.DeviceLock);
  return ctx.State.DeviceCount;
}

// The device-state line as the monitor left it, and whether it names a running loader.
// It is read with the device lock released: reading it is a call into the window, which
// may itself be waiting for that lock in a preparation of its own, and the monitor sets
// the line outside the lock anyway.
std::u16string ReadDeviceState(JobContext& ctx) {
  std::u16string stateText = ctx.Window.ControlText(IDC_DEVICE_STATE);
  ctx.State.LoaderRunning = stateText.find(u"LOADER") != std::u16string::npos;
  return stateText;
}

// A device that does not run its loader gets the one chosen in the loader box; a device
// in MASKROM mode cannot do without it.
std::optional<Refusal> CheckLoader(JobContext& ctx, const std::u16string& stateText) {
  if (ctx.State.LoaderRunning) return std::nullopt;
  ctx.State.Values.LoaderPath = ctx.Window.ControlText(IDC_LOADER_BOX);
  if (ctx.State.Values.LoaderPath.empty() && stateText.find(u"MASKROM") != std::u16string::npos) {
    return Refusal{u"IDS_ERROR_INVALID_LOADER", ctx.State.Values.LanMac};
  }
  return std::nullopt;
}

std::optional<Refusal> CheckWrite(JobContext& ctx, const PrepareSettings& settings) {
  if (!settings.AnySelected()) return Refusal{u"IDS_ERROR_NO_WRITE", std::nullopt};
  if (auto refusal = PrepareItems(ctx, settings)) return refusal;
  // With Auto on, a missing device is the normal state between two devices: no message.
  if (AttachedDevices(ctx) < 1) return Refusal{settings.Auto ? u"" : u"IDS_ERROR_NO_USB_WRITE", std::nullopt};
  return CheckLoader(ctx, ReadDeviceState(ctx));
}

std::optional<Refusal> CheckRead(JobContext& ctx, const PrepareSettings& settings) {
  if (AttachedDevices(ctx) != 1) return Refusal{u"IDS_ERROR_NO_USB_READ", std::nullopt};
  const std::u16string stateText = ReadDeviceState(ctx);
  if (!settings.AnySelected()) return Refusal{u"IDS_ERROR_NO_WRITE", std::nullopt};
  return CheckLoader(ctx, stateText);
}

}  // namespace

bool PrepareWriteJob(JobContext& ctx) {
  const PrepareSettings settings = ReadSettings(ctx);
  if (const std::optional<Refusal> refusal = CheckWrite(ctx, settings)) {
    ShowRefusal(ctx, *refusal);
    if (!settings.Auto) ctx.Window.PostUiUpdate(UI_RESULT, RESULT_FAIL);
    return false;
  }
  ctx.State.WriteJobActive = true;
  ctx.JobThread.Start([&ctx] { RunWriteJob(ctx); });
  return true;
}

bool PrepareReadJob(JobContext& ctx) {
  if (const std::optional<Refusal> refusal = CheckRead(ctx, ReadSettings(ctx))) {
    ShowRefusal(ctx, *refusal);
    return false;
  }
  ctx.State.Armed = true;
  ctx.State.ReadJobActive = true;
  ctx.JobThread.Start([&ctx] { RunReadJob(ctx); });
  return true;
}
