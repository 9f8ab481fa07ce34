#include "engine/WriteJob.h"

#include <chrono>

#include "engine/DevAccessApi.h"
#include "engine/JobContext.h"
#include "engine/JobSteps.h"
#include "engine/RecordTransfer.h"
#include "port/MainWindowPort.h"
#include "port/UiUpdate.h"
#include "settings/IniSettingBase.h"
#include "text/SafeFormat.h"
#include "values/AutoAdvance.h"

namespace {

// The items in the order in which they are written (note the LAN MAC's code 3 after the
// Bluetooth MAC's code 4).
struct WriteItem {
  ItemId Id;
  const char16_t* StartKey;
  const char16_t* ValueLine;
  std::u16string JobValues::*Value;
  int32_t Code;
  bool Mac;
  const char* FailureLog;
  const char16_t* FailureKey;
  const char16_t* PassKey;
};

constexpr WriteItem kWriteItems[] = {
    {ItemId::DS, u"IDS_INFO_SN_WRITE", u"DEVSN:%s", &JobValues::Sn, ITEM_SN, false,
     "Write SN failed.", u"IDS_ERROR_SN_FAIL", u"IDS_INFO_SN_PASS"},
    {ItemId::WM, u"IDS_INFO_WIFIMAC_WRITE", u"WIFIMAC:%s", &JobValues::WifiMac, ITEM_WIFI_MAC, true,
     "Write WifiMac failed.", u"IDS_INFO_WIFIMAC_FAIL", u"IDS_INFO_WIFIMAC_PASS"},
    {ItemId::BM, u"IDS_INFO_BTMAC_WRITE", u"BTMAC:%s", &JobValues::BtMac, ITEM_BT_MAC, true,
     "Write BtMac failed.", u"IDS_INFO_BTMAC_FAIL", u"IDS_INFO_BTMAC_PASS"},
    {ItemId::LM, u"IDS_INFO_LANMAC_WRITE", u"LANMAC:%s", &JobValues::LanMac, ITEM_LAN_MAC, true,
     "Write LanMac failed.", u"IDS_INFO_LANMAC_FAIL", u"IDS_INFO_LANMAC_PASS"},
    {ItemId::IM, u"IDS_INFO_IMEI_WRITE", u"IMEI:%s", &JobValues::Imei, ITEM_IMEI, false,
     "Write IMEI failed.", u"IDS_ERROR_IMEI_FAIL", u"IDS_INFO_IMEI_PASS"},
};

bool IsSelected(JobContext& ctx, ItemId id) {
  auto guard = ctx.Settings.Guard();
  return ctx.Settings.Item(id).WR != 0;
}

bool WriteOneItem(JobContext& ctx, const WriteItem& item) {
  const std::u16string& value = ctx.State.Values.*item.Value;
  Say(ctx, item.StartKey);
  AddMessageLine(ctx.Window, text::SafeFormat(item.ValueLine, {value}), LINE_NORMAL);
  const bool written = item.Mac ? WriteMacRecord(ctx, item.Code, value) : WriteTextRecord(ctx, item.Code);
  if (!written) {
    LogA(ctx, 2, item.FailureLog);
    Say(ctx, item.FailureKey, LINE_ERROR);
    return false;
  }
  Say(ctx, item.PassKey);
  return true;
}

enum class Outcome { Passed, Failed, Stopped };

// The device work: loader, items, restart. A stop is seen only between items.
Outcome ProvisionDevice(JobContext& ctx) {
  if (!RunLoaderStep(ctx)) return Outcome::Failed;
  for (const WriteItem& item : kWriteItems) {
    if (ctx.State.AbortRequested) return Outcome::Stopped;
    if (IsSelected(ctx, item.Id) && !WriteOneItem(ctx, item)) return Outcome::Failed;
  }
  return RunRebootStep(ctx) ? Outcome::Passed : Outcome::Failed;
}

void ReportStop(JobContext& ctx) {
  Say(ctx, u"IDS_INFO_USER_ABORT", LINE_ERROR);
  ctx.Window.PostUiUpdate(UI_RESULT, RESULT_CLEAR);
}

}  // namespace

bool RunWriteJob(JobContext& ctx) {
  const auto start = std::chrono::steady_clock::now();
  ClearMessageList(ctx);
  Say(ctx, u"IDS_INFO_START_WRITE");

  const Outcome outcome = ProvisionDevice(ctx);
  const bool success = outcome == Outcome::Passed;

  // A stop seen before the advance leaves the settings as they were, unsaved.
  if (outcome == Outcome::Stopped || ctx.State.AbortRequested) {
    ReportStop(ctx);
  } else {
    AdvanceAutoValues(ctx.Settings, success, ITEM_BITS_ALL);
    if (ctx.State.AbortRequested) {
      ReportStop(ctx);
    } else {
      ctx.Window.PostUiUpdate(UI_RESULT, success ? RESULT_SUCCESS : RESULT_FAIL);
    }
  }

  ReportElapsed(ctx, start);
  FinishJob(ctx, ctx.State.WriteJobActive);
  return success;
}
