#include "engine/JobPreparation.h"

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/ItemTexts.h"
#include "engine/JobContext.h"
#include "engine/JobRecording.h"
#include "engine/JobSteps.h"
#include "engine/ReadJob.h"
#include "engine/WriteJob.h"
#include "items/ItemAdvance.h"
#include "items/ItemTable.h"
#include "port/MainWindowPort.h"
#include "port/UiUpdate.h"
#include "record/ProductionRecord.h"
#include "settings/IniLocalLan.h"
#include "settings/IniSettingBase.h"
#include "settings/OperatorRules.h"
#include "text/SafeFormat.h"
#include "text/TextCodec.h"

namespace {

// Why a preparation ends: a language key, and for a value message its one argument.
// An empty key ends it silently. A record that cannot be reached is told as an error line
// with the FAIL lamp, in Auto mode too: a message box for each arriving device would hold
// an unattended line until someone closed it.
struct Refusal {
  Refusal(std::u16string key, std::optional<std::u16string> argument)
      : Key(std::move(key)), Argument(std::move(argument)) {}
  Refusal(RecordStep step, std::string problem) : RecordFailure(step), Problem(std::move(problem)) {}

  std::u16string Key;
  std::optional<std::u16string> Argument;
  std::optional<RecordStep> RecordFailure;  // set for a record problem, told by Problem
  std::string Problem;

  CJobControl::Refusal How() const {
    return Key.empty() && !RecordFailure ? CJobControl::Refusal::Silent : CJobControl::Refusal::Told;
  }
};

Refusal RecordRefusal(RecordStep step, std::string problem) { return Refusal(step, std::move(problem)); }

// The settings that a preparation reads, copied under the settings lock so that no
// call into the window is made while the lock is held.
struct PrepareSettings {
  std::array<ItemSetting, kItemCount> Items;
  bool Auto = false;
  bool SharedRanges = false;
  bool RequireOperator = false;

  const ItemSetting& Item(ItemId id) const { return Items[ItemIndex(id)]; }
  // A selected Auto item draws from the line's pool when the ranges are shared.
  bool IsPooled(ItemId id) const {
    return SharedRanges && Item(id).Selected != 0 && Item(id).Source() == ItemSource::Auto;
  }
  uint32_t SelectedBits() const {
    uint32_t bits = 0;
    for (const ItemInfo& info : ItemTable()) {
      if (Item(info.Id).Selected != 0) bits |= info.Bit;
    }
    return bits;
  }
  bool AnySelected() const { return SelectedBits() != 0; }
};

PrepareSettings ReadSettings(JobContext& ctx) {
  auto guard = ctx.Settings.Guard();
  PrepareSettings settings;
  for (ItemId id : kAllItems) settings.Items[ItemIndex(id)] = ctx.Settings.Item(id);
  settings.Auto = ctx.Settings.AutoMode;
  settings.SharedRanges = ctx.Settings.SharedRanges;
  settings.RequireOperator =
      OperatorRules::Read(ctx.Settings.RequireOperator, ctx.Settings.OperatorIdleMinutes).Required;
  return settings;
}

void ShowRefusal(JobContext& ctx, const Refusal& refusal) {
  if (refusal.RecordFailure) {
    ReportRecordProblem(ctx, *refusal.RecordFailure, refusal.Problem);
    return;
  }
  if (refusal.Key.empty()) return;
  std::u16string message = ctx.Language.GetLocalString(refusal.Key);
  if (refusal.Argument) message = text::SafeFormat(message, {*refusal.Argument});
  ctx.Window.ShowMessageBox(message, ctx.Language.GetLocalString(u"IDS_ERROR_CAPTION"), MessageIcon::Error);
}

// An Auto Current that the production record holds as issued (on a device that passed, or
// reserved by a job that never ended) is passed over: the range moves on past it and is
// saved, and the job tells the operator. So neither a crash nor a config.ini restored from
// an old copy hands a value to a second device. `setting` follows the live record.
std::optional<Refusal> PassOverIssued(JobContext& ctx, const ItemInfo& info, ItemSetting& setting) {
  record::CProductionRecord* record = ctx.Record.Get();
  bool moved = false;
  while (setting.Left > 0 && IsValidItemText(info.Form, setting.Current)) {
    const auto holder = record->FindIssued(info.Id, text::ToUtf8(setting.Current));
    if (!holder) return RecordRefusal(RecordStep::Write, holder.error().Message);
    if (!*holder) break;
    ctx.State.Values.Notes.push_back(
        {text::SafeFormat(ctx.Language.GetLocalString(u"IDS_INFO_VALUE_SKIPPED"), {setting.Current}), LINE_NOTE});
    auto guard = ctx.Settings.Guard();
    AdvanceItem(info.Id, ctx.Settings.Item(info.Id));
    setting = ctx.Settings.Item(info.Id);
    moved = true;
  }
  if (!moved) return std::nullopt;
  auto guard = ctx.Settings.Guard();
  if (!ctx.Settings.Save(u"")) return Refusal{u"IDS_ERROR_SAVE_CONFIG", std::nullopt};
  return std::nullopt;
}

// Takes the item's value from its source into the job values; a refusal when an Auto
// range is used up.
std::optional<Refusal> TakeValue(JobContext& ctx, const ItemInfo& info, ItemSetting setting) {
  const ItemId id = info.Id;
  std::u16string& field = ctx.State.Values[id];
  switch (setting.Source()) {
    case ItemSource::Input: field = ctx.Window.ItemText(id); return std::nullopt;
    case ItemSource::Auto:
      if (auto refusal = PassOverIssued(ctx, info, setting)) return refusal;
      // An empty Current is refused as used up, except for the serial number, whose
      // empty text the value check refuses instead.
      if (setting.Left <= 0 || (id != ItemId::DS && setting.Current.empty()))
        return Refusal{ItemTextsOf(id).UsedUp, {}};
      field = setting.Current;
      return std::nullopt;
    default:
      // No reader exists for File items: the field keeps what an earlier job left in it.
      return std::nullopt;
  }
}

// A value taken into the job values is shown in its box, unless it is malformed.
std::optional<Refusal> ShowValue(JobContext& ctx, const ItemInfo& info) {
  const std::u16string& field = ctx.State.Values[info.Id];
  if (!IsValidItemText(info.Form, field)) return Refusal{ItemTextsOf(info.Id).Malformed, field};
  ctx.Window.ShowItemValue(info.Id, field);
  return std::nullopt;
}

// The values of the items that draw from the line's pool, in one take, all or none: the
// pool passes over issued values itself and is moved on for the whole line. The values are
// held for this station until the job begins with them or gives them back.
std::optional<Refusal> TakePooledValues(JobContext& ctx, const PrepareSettings& settings) {
  std::vector<ItemId> items;
  for (ItemId id : kAllItems) {
    if (settings.IsPooled(id)) items.push_back(id);
  }
  if (items.empty()) return std::nullopt;
  auto taken = ctx.Record.Get()->TakeFromPool(items);
  if (!taken) return RecordRefusal(RecordStep::Write, taken.error().Message);
  JobValues& values = ctx.State.Values;
  for (const record::PoolValue& value : *taken) {
    values[value.Item] = text::FromUtf8(value.Value);
    values.Pooled[ItemIndex(value.Item)] = true;
    values.PoolLeft[ItemIndex(value.Item)] = value.Left;
  }
  for (const record::PoolValue& value : *taken) {
    if (auto refusal = ShowValue(ctx, ItemInfoOf(value.Item))) return refusal;
  }
  return std::nullopt;
}

// The values of the items the station fills itself; pooled ones are taken once a device
// is known to be there (TakePooledValues).
std::optional<Refusal> PrepareItems(JobContext& ctx, const PrepareSettings& settings) {
  for (const ItemInfo& info : ItemTable()) {
    const ItemSetting& setting = settings.Item(info.Id);
    if (setting.Selected == 0) continue;
    ctx.State.Values.Sources[ItemIndex(info.Id)] = setting.Source();
    if (settings.IsPooled(info.Id)) continue;
    if (auto refusal = TakeValue(ctx, info, setting)) return refusal;
    if (auto refusal = ShowValue(ctx, info)) return refusal;
  }
  ctx.State.Values.Selected = settings.SelectedBits();
  return std::nullopt;
}

// What an opening of the record found (its cautions, the jobs it found interrupted), kept to
// be shown again once the job emptied the list.
void ReportRecordOpening(JobContext& ctx) {
  for (std::u16string& line : ctx.Record.ReportCautions(ctx.Language, ctx.Window, ctx.RunLog.get())) {
    ctx.State.Values.Notes.push_back({std::move(line), LINE_WARNING});
  }
  if (!ctx.Record.HasInterrupted()) return;
  for (std::u16string& line : ctx.Record.ReportInterrupted(ctx.Language, ctx.Window, ctx.RunLog.get())) {
    ctx.State.Values.Notes.push_back({std::move(line), LINE_ERROR});
  }
}

// The attached devices and their state line, as the monitor left them in one step.
struct AttachedDevices {
  uint32_t Count = 0;
  std::u16string StateText;
};

// Read under the device lock. With `serve`, a device found is the one this job serves: an
// arrival the monitor noted for it is taken in the same step, so the monitor never starts a
// second job for that device once this one ends. Also notes whether the state names a
// running loader.
AttachedDevices ReadAttachedDevices(JobContext& ctx, bool serve) {
  AttachedDevices devices;
  {
    std::lock_guard guard(ctx.State.DeviceLock);
    if (serve && ctx.State.DeviceCount >= 1) ctx.State.Control.ForgetArrival();
    devices = {ctx.State.DeviceCount, ctx.State.DeviceStateText};
  }
  ctx.State.LoaderRunning = devices.StateText.find(u"LOADER") != std::u16string::npos;
  return devices;
}

// A device that does not run its loader gets the one chosen in the loader box; a device
// in MASKROM mode cannot do without it.
std::optional<Refusal> CheckLoader(JobContext& ctx, const std::u16string& stateText) {
  if (ctx.State.LoaderRunning) return std::nullopt;
  ctx.State.Values.LoaderPath = ctx.Window.LoaderPath();
  if (ctx.State.Values.LoaderPath.empty() && stateText.find(u"MASKROM") != std::u16string::npos) {
    // The message's argument is the LAN MAC of the job values, as stations have always
    // shown it; kept on purpose, although the message is about the loader.
    return Refusal{u"IDS_ERROR_INVALID_LOADER", ctx.State.Values[ItemId::LM]};
  }
  return std::nullopt;
}

std::optional<Refusal> CheckWrite(JobContext& ctx, const PrepareSettings& settings) {
  ctx.State.Values.Operator = ctx.Operator.Current();
  // Told in Auto mode too: a station that requires an operator is attended.
  if (settings.RequireOperator && ctx.State.Values.Operator.empty()) {
    return Refusal{u"IDS_ERROR_NO_OPERATOR", std::nullopt};
  }
  if (!settings.AnySelected()) return Refusal{u"IDS_ERROR_NO_WRITE", std::nullopt};
  // A station never writes identities it cannot record; it tries the record again at
  // every job, so writing goes on by itself once the record works.
  // Opening reconnects a shared record that lost its server; jobs left without their result
  // then (or found by an opening that start-up or a read job made) are told now and again
  // after the job empties the list.
  if (!ctx.Record.Open()) return RecordRefusal(RecordStep::Open, ctx.Record.Problem());
  ReportRecordOpening(ctx);
  if (auto refusal = PrepareItems(ctx, settings)) return refusal;
  // With Auto on, a missing device is the normal state between two devices: no message.
  const AttachedDevices devices = ReadAttachedDevices(ctx, true);
  if (devices.Count < 1) return Refusal{settings.Auto ? u"" : u"IDS_ERROR_NO_USB_WRITE", std::nullopt};
  // Only now, so that a press without a device takes nothing from the line's pool.
  if (auto refusal = TakePooledValues(ctx, settings)) return refusal;
  return CheckLoader(ctx, devices.StateText);
}

std::optional<Refusal> CheckRead(JobContext& ctx, const PrepareSettings& settings) {
  const AttachedDevices devices = ReadAttachedDevices(ctx, false);
  if (devices.Count != 1) return Refusal{u"IDS_ERROR_NO_USB_READ", std::nullopt};
  if (!settings.AnySelected()) return Refusal{u"IDS_ERROR_NO_WRITE", std::nullopt};
  ctx.State.Values.Selected = settings.SelectedBits();
  return CheckLoader(ctx, devices.StateText);
}

}  // namespace

bool PrepareWriteJob(JobContext& ctx) {
  JobValues& values = ctx.State.Values;
  values.Notes.clear();
  values.Pooled = {};
  values.PoolLeft = {};
  const PrepareSettings settings = ReadSettings(ctx);
  if (const std::optional<Refusal> refusal = CheckWrite(ctx, settings)) {
    GiveBackPooledValues(ctx);  // while the claim is held: the station holds no other job's values
    ctx.State.Control.Abandon(refusal->How());
    ShowRefusal(ctx, *refusal);
    if (!settings.Auto || refusal->RecordFailure) ctx.Window.PostUiUpdate(UI_RESULT, RESULT_FAIL);
    return false;
  }
  ctx.State.Control.Running(CJobControl::Kind::Write);
  ctx.Operator.JobStarted();
  ctx.JobThread.Start([&ctx] {
    RunWriteJob(ctx);
    ctx.Operator.JobEnded();
  });
  return true;
}

bool PrepareReadJob(JobContext& ctx) {
  ctx.State.Values.Operator = ctx.Operator.Current();
  if (const std::optional<Refusal> refusal = CheckRead(ctx, ReadSettings(ctx))) {
    ctx.State.Control.Abandon(refusal->How());
    ShowRefusal(ctx, *refusal);
    return false;
  }
  ctx.State.Control.Running(CJobControl::Kind::Read);
  ctx.Operator.JobStarted();
  ctx.JobThread.Start([&ctx] {
    RunReadJob(ctx);
    ctx.Operator.JobEnded();
  });
  return true;
}
