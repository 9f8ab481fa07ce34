#include "values/AutoAdvance.h"

#include "settings/IniSettingBase.h"
#include "values/ItemTable.h"
#include "values/RangeRules.h"

namespace {

// The serial number is PF + body + SF; only the body counts up. PF and SF are removed
// by their lengths, not compared, so a hand-edited SC that does not carry them loses
// that many characters all the same.
void AdvanceSerialNumber(ItemSetting& item) {
  std::u16string& current = item.SC;
  if (current.size() < item.PF.size()) {
    // Too short to hold the prefix (only a hand-edited file gets here). Rebuilding it
    // as PF + SF would hand every later device that same number; counting up the text
    // as it stands keeps each device's number new and invents nothing.
    IncrementDecimalText(current);
    return;
  }
  std::u16string body = current.substr(item.PF.size());
  if (body.size() >= item.SF.size()) body.resize(body.size() - item.SF.size());
  IncrementDecimalText(body);
  current = item.PF + body + item.SF;
}

void AdvanceCurrent(const ItemInfo& info, ItemSetting& item) {
  switch (info.Form) {
    case ItemForm::Text:
      AdvanceSerialNumber(item);
      break;
    case ItemForm::Mac:
      // A refused SC stays as it is; job preparation refuses it at the next device.
      IncrementHexText(item.SC);
      break;
    case ItemForm::Imei:
      // No check digit is computed: the last digit counts up like any other.
      IncrementDecimalText(item.SC);
      break;
  }
}

// The serial number has no file-source fields.
bool HasFileSource(ItemId id) { return id != ItemId::DS; }

void AdvanceItem(const ItemInfo& info, ItemSetting& item) {
  switch (item.Source()) {
    case ItemSource::Auto:
      if (item.SR > 0) --item.SR;
      AdvanceCurrent(info, item);
      break;
    case ItemSource::File:
      if (!HasFileSource(info.Id)) break;
      ++item.LP;
      item.FP = item.PendingPosition;
      break;
    default:
      // Input, and any other AI value a hand-edited file may hold, carries no position.
      break;
  }
}

}  // namespace

void AdvanceAutoValues(CIniSettingBase& settings, bool success, uint32_t items) {
  auto guard = settings.Guard();
  if (success) {
    for (const ItemInfo& info : ItemTable()) {
      ItemSetting& item = settings.Item(info.Id);
      if ((items & info.Bit) != 0 && item.WR != 0) AdvanceItem(info, item);
    }
  }
  (void)settings.Save(u"");  // TODO(integrator): report a failed save
}
