#include "items/ItemAdvance.h"

#include <algorithm>

#include "items/ItemChecks.h"
#include "items/ItemTable.h"

namespace {

constexpr size_t kImeiFullLength = 15;

// The serial number is Prefix + body + Suffix; only the body counts up. The affixes are
// removed by their lengths, not compared, so a hand-edited Current that does not carry them loses
// that many characters all the same.
void AdvanceSerialNumber(ItemSetting& item) {
  std::u16string& current = item.Current;
  if (current.size() < item.Prefix.size()) {
    // Too short to hold the prefix (only a hand-edited file gets here). Rebuilding it
    // as Prefix + Suffix would hand every later device that same number; counting up the text
    // as it stands keeps each device's number new and invents nothing.
    IncrementDecimalText(current);
    return;
  }
  std::u16string body = current.substr(item.Prefix.size());
  if (body.size() >= item.Suffix.size()) body.resize(body.size() - item.Suffix.size());
  IncrementDecimalText(body);
  current = item.Prefix + body + item.Suffix;
}

// A 15-digit IMEI counts up its body and takes that body's check digit: counting up the
// check digit as a digit of its own would give nine malformed IMEIs in every ten.
void AdvanceImei(std::u16string& current) {
  const bool digits = std::all_of(current.begin(), current.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
  if (current.size() != kImeiFullLength || !digits) {
    IncrementDecimalText(current);
    return;
  }
  std::u16string body = current.substr(0, kImeiFullLength - 1);
  IncrementDecimalText(body);
  current = ImeiWithCheckDigit(body);
}

void AdvanceCurrent(const ItemInfo& info, ItemSetting& item) {
  switch (info.Form) {
    case ItemForm::Text: AdvanceSerialNumber(item); break;
    case ItemForm::Mac:
      // A refused Current stays as it is; job preparation refuses it at the next device.
      IncrementHexText(item.Current);
      break;
    case ItemForm::Imei: AdvanceImei(item.Current); break;
  }
}

// The serial number has no file-source fields.
bool HasFileSource(ItemId id) { return id != ItemId::DS; }

}  // namespace

void AdvanceItem(ItemId id, ItemSetting& item) {
  const ItemInfo& info = ItemInfoOf(id);
  switch (item.Source()) {
    case ItemSource::Auto:
      if (item.Left > 0) --item.Left;
      AdvanceCurrent(info, item);
      break;
    case ItemSource::File:
      if (!HasFileSource(info.Id)) break;
      ++item.FileLine;
      item.FileOffset = item.PendingFileOffset;
      break;
    default:
      // Input, and any other source a hand-edited file may hold, carries no position.
      break;
  }
}

RangeShape RangeShapeOf(ItemId id, const ItemSetting& item) {
  const ItemForm form = ItemInfoOf(id).Form;
  if (form != ItemForm::Text) return RangeShape(form);
  return RangeShape(form, item.Prefix.size(), item.Suffix.size());
}

int64_t ValuesLeft(ItemId id, const ItemSetting& item) {
  const auto counted = RangeCount(RangeShapeOf(id, item), item.Current, item.End);
  return std::min<int64_t>(item.Left, counted.value_or(0));
}
