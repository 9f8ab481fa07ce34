#include "engine/ReadJob.h"

#include <chrono>

#include "engine/DevAccessApi.h"
#include "engine/JobContext.h"
#include "engine/JobSteps.h"
#include "engine/RecordTransfer.h"
#include "port/ControlIds.h"
#include "port/MainWindowPort.h"
#include "port/UiUpdate.h"
#include "settings/IniLocalLan.h"
#include "settings/IniSettingBase.h"

namespace {

// The items in the order in which they are read. The IMEI leaves no run-log line.
struct ReadItem {
  ItemId Id;
  const char16_t* Word;
  int32_t Code;
  bool Mac;
  const char* SuccessLog;
  const char* FailureLog;
};

constexpr ReadItem kReadItems[] = {
    {ItemId::DS, u"SN", ITEM_SN, false, "Read SN successfully.", "Read SN failed."},
    {ItemId::WM, u"WIFIMAC", ITEM_WIFI_MAC, true, "Read WifiMac successfully.", "Read WifiMac failed."},
    {ItemId::BM, u"BTMAC", ITEM_BT_MAC, true, "Read BtMac successfully.", "Read BtMac failed."},
    {ItemId::LM, u"LANMAC", ITEM_LAN_MAC, true, "Read LanMac successfully.", "Read LanMac failed."},
    {ItemId::IM, u"IMEI", ITEM_IMEI, false, nullptr, nullptr},
};

bool IsSelected(JobContext& ctx, ItemId id) {
  auto guard = ctx.Settings.Guard();
  return ctx.Settings.Item(id).WR != 0;
}

bool ReadOneItem(JobContext& ctx, const ReadItem& item) {
  SayFormatted(ctx, u"IDS_READ_SS", {item.Word});
  const bool read = item.Mac ? ReadMacRecord(ctx, item.Code) : ReadTextRecord(ctx, item.Code);
  if (!read) {
    SayFormatted(ctx, u"IDS_READ_SS_FAIL", {item.Word}, LINE_ERROR);
    if (item.FailureLog) LogA(ctx, 2, item.FailureLog);
    return false;
  }
  SayFormatted(ctx, u"IDS_READ_SS_PASS", {item.Word});
  if (item.SuccessLog) LogA(ctx, 0, item.SuccessLog);
  return true;
}

// The device work: loader, items, restart. A stop does not interrupt the reading.
bool ReadDevice(JobContext& ctx) {
  if (!RunLoaderStep(ctx)) return false;
  for (const ReadItem& item : kReadItems) {
    if (IsSelected(ctx, item.Id) && !ReadOneItem(ctx, item)) return false;
  }
  return RunRebootStep(ctx);
}

}  // namespace

bool RunReadJob(JobContext& ctx) {
  const auto start = std::chrono::steady_clock::now();
  ClearMessageList(ctx);
  Say(ctx, u"IDS_READ_START");

  const bool success = ReadDevice(ctx);

  ctx.State.Armed = false;
  const bool stopped = ctx.State.AbortRequested;
  if (stopped) Say(ctx, u"IDS_INFO_USER_ABORT", LINE_ERROR);
  ctx.Window.SetControlText(IDC_WRITE, ctx.Language.GetLocalString(u"IDS_TEXT_READ_BUTTON"));
  ctx.Window.PostUiUpdate(UI_RESULT, stopped ? RESULT_CLEAR : success ? RESULT_SUCCESS : RESULT_FAIL);

  ReportElapsed(ctx, start);
  FinishJob(ctx, ctx.State.ReadJobActive);
  return success;
}
