#include "engine/RecordTransfer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/DevAccess.h"
#include "engine/JobContext.h"
#include "engine/JobSteps.h"
#include "items/ItemTable.h"
#include "port/MainWindowPort.h"
#include "port/MessageLine.h"
#include "text/Digits.h"
#include "text/SafeFormat.h"
#include "text/TextCodec.h"

namespace {

constexpr int32_t kMacRecordSize = 6;
constexpr int32_t kMacReadCapacity = 30;
constexpr int32_t kTextReadCapacity = kRecordBufferSize;

using RecordBuffer = std::array<uint8_t, kRecordBufferSize>;

// A pair read as a number stops at its first character that is not a digit, so "G1"
// gives 0 and "1G" gives 1 (such pairs are refused before they get here).
uint8_t PairValue(char16_t high, char16_t low) {
  const int first = text::DigitValue(high, 16);
  if (first < 0) return 0;
  const int second = text::DigitValue(low, 16);
  return static_cast<uint8_t>(second < 0 ? first : first * 16 + second);
}

// The byte count that the device reported, as the system reads it (its low 16 bits), and
// never more than the buffer holds, whatever the device claims.
int32_t ReportedSize(int32_t size) { return std::min<int32_t>(static_cast<uint16_t>(size), kRecordBufferSize); }

bool IsLoneSurrogate(const std::u16string& text, size_t i) {
  const char16_t c = text[i];
  if (c >= 0xD800 && c <= 0xDBFF) return i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF;
  if (c >= 0xDC00 && c <= 0xDFFF) return i == 0 || text[i - 1] < 0xD800 || text[i - 1] > 0xDBFF;
  return false;
}

// The 8-bit text in a buffer up to its first zero byte or its end.
std::string_view BufferText(const uint8_t* bytes, size_t size) {
  const char* chars = reinterpret_cast<const char*>(bytes);
  return std::string_view(chars, strnlen(chars, size));
}

void LogMacBytes(JobContext& ctx, const char* format, int32_t item, const uint8_t* b) {
  LogA(ctx, 2, format,
       {item, unsigned{b[0]}, unsigned{b[1]}, unsigned{b[2]}, unsigned{b[3]}, unsigned{b[4]}, unsigned{b[5]}});
}

// A value read from the device in its box; with a message line for every item but the
// IMEI, whose read the job shows in its box only.
void ShowReadValue(JobContext& ctx, const ItemInfo& info, const std::u16string& value) {
  if (info.Form != ItemForm::Imei) AddMessageLine(ctx.Window, text::SafeFormat(info.ValueLine, {value}), LINE_NORMAL);
  ctx.Window.ShowItemValue(info.Id, value);
}

// The bytes a record holds for a value: a MAC's six bytes, or the 8-bit text with its
// terminating zero. None when the text cannot be converted.
std::optional<std::string> RecordBytes(const ItemInfo& info, const std::u16string& value) {
  if (info.Form != ItemForm::Mac) return ToAnsiText(value);
  uint8_t bytes[kMacRecordSize] = {};
  int32_t count = kMacRecordSize;
  HexTextToBytes(value, bytes, count);
  return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
}

// One read of a record as the device answered it.
struct RawRecord {
  bool Read = false;
  int32_t Size = 0;  // as the device reported it
  RecordBuffer Buffer{};

  int32_t Length() const { return ReportedSize(Size); }
};

RawRecord ReadRawRecord(CDevAccess& device, const ItemInfo& info) {
  RawRecord raw;
  raw.Size = info.Form == ItemForm::Mac ? kMacReadCapacity : kTextReadCapacity;
  raw.Read = device.DA_ReadProvisioningData(info.Code, raw.Buffer.data(), &raw.Size, 0) != 0;
  return raw;
}

// The value a record that was read holds: a MAC as its digits, a text as text, an empty
// record as an empty text. None for a text the conversion refuses.
std::optional<std::u16string> RecordValue(const ItemInfo& info, const RawRecord& raw) {
  const int32_t length = raw.Length();
  if (length == 0) return std::u16string();
  if (info.Form == ItemForm::Mac) return BytesToHexText(raw.Buffer.data(), length);
  return FromAnsiText(raw.Buffer.data(), length);
}

}  // namespace

bool HexTextToBytes(const std::u16string& text, uint8_t* buffer, int32_t& count) {
  const int32_t capacity = count;
  if (capacity <= 0) return false;
  int32_t produced = 0;
  for (size_t p = 0; p + 2 <= text.size() && produced < capacity; p += 2) {
    buffer[produced++] = PairValue(text[p], text[p + 1]);
  }
  count = produced;
  return true;
}

std::u16string BytesToHexText(const uint8_t* bytes, int32_t count) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string text;
  for (int32_t i = 0; i < count; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

std::optional<std::string> ToAnsiText(const std::u16string& text) {
  if (text.empty()) return std::nullopt;
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsLoneSurrogate(text, i)) return std::nullopt;
  }
  std::string bytes = text::ToUtf8(text);
  bytes.push_back('\0');
  return bytes;
}

std::optional<std::u16string> FromAnsiText(const uint8_t* bytes, int32_t count) {
  if (count <= 0) return std::nullopt;
  std::u16string text = text::FromUtf8(BufferText(bytes, static_cast<size_t>(count)));
  if (text.empty()) return std::nullopt;
  return text;
}

bool WriteRecord(JobContext& ctx, ItemId id, const std::u16string& value) {
  const ItemInfo& info = ItemInfoOf(id);
  const bool mac = info.Form == ItemForm::Mac;
  if (mac) LogA(ctx, 2, "-------------------WriteMac----------------");
  const std::optional<std::string> bytes = RecordBytes(info, value);
  if (!bytes) {
    LogA(ctx, 2, "convert value failed.");
    return false;
  }
  const auto* data = reinterpret_cast<const uint8_t*>(bytes->data());
  const auto count = static_cast<int32_t>(bytes->size());
  if (mac) LogMacBytes(ctx, "item=%d,write mac %02x:%02x:%02x:%02x:%02x:%02x", info.Code, data);

  if (ctx.Device->DA_WriteProvisioningData(info.Code, data, count, 0) == 0) {
    LogA(ctx, 2, "DA_WriteProvisioningData failed.");
    return false;
  }

  // The read-back failure names the write operation: the run log's readers know the line
  // by that text, so it stays as it is.
  RecordBuffer readBack{};
  int32_t size = mac ? kMacReadCapacity : kTextReadCapacity;
  if (ctx.Device->DA_ReadProvisioningData(info.Code, readBack.data(), &size, 0) == 0) {
    if (mac) {
      LogA(ctx, 2, "DA_WriteProvisioningData readback failed.nReadbackSize=%d",
           {unsigned{static_cast<uint16_t>(size)}});
    } else {
      LogA(ctx, 2, "DA_WriteProvisioningData readback failed.");
    }
    return false;
  }

  const std::string_view written = BufferText(data, bytes->size());
  const std::string_view read = BufferText(readBack.data(), readBack.size());
  if (mac) {
    LogMacBytes(ctx, "item=%d,read mac %02x:%02x:%02x:%02x:%02x:%02x", info.Code, readBack.data());
  } else {
    LogA(ctx, 2, "Write:%s,Read:%s", {written, read});
  }

  // The reported size takes no part: the read-back has to begin with the bytes written.
  // A text longer than the buffer cannot have been read back whole.
  const bool equal = bytes->size() <= readBack.size() && std::memcmp(data, readBack.data(), bytes->size()) == 0;
  if (!equal) {
    // A text mismatch logs its pair a second time, as the run log always had it.
    if (!mac) LogA(ctx, 2, "Write:%s,Read:%s", {written, read});
    LogA(ctx, 2, "DA_WriteProvisioningData compare failed.");
    return false;
  }
  return true;
}

std::optional<std::u16string> FetchRecord(JobContext& ctx, ItemId id) {
  const ItemInfo& info = ItemInfoOf(id);
  const bool mac = info.Form == ItemForm::Mac;
  if (mac) LogA(ctx, 2, "-------------------Read Mac----------------");
  const RawRecord raw = ReadRawRecord(*ctx.Device, info);
  if (!raw.Read) {
    if (mac) {
      LogA(ctx, 2, "DA_WriteProvisioningData readback failed.nReadbackSize=%d",
           {unsigned{static_cast<uint16_t>(raw.Size)}});
    } else {
      LogA(ctx, 2, "DA_ReadProvisioningData failed.");
    }
    return std::nullopt;
  }
  if (mac) {
    if (raw.Length() == 0) {
      LogA(ctx, 2, "DA_ReadProvisioningData return size 0");
      return std::nullopt;
    }
    LogMacBytes(ctx, "item=%d,read mac %02x:%02x:%02x:%02x:%02x:%02x", info.Code, raw.Buffer.data());
  }
  const std::optional<std::u16string> value = RecordValue(info, raw);
  if (!value) LogA(ctx, 2, "convert value failed.");
  return value;
}

std::optional<std::u16string> PeekRecord(CDevAccess& device, ItemId id) {
  const ItemInfo& info = ItemInfoOf(id);
  const RawRecord raw = ReadRawRecord(device, info);
  if (!raw.Read) return std::nullopt;
  return RecordValue(info, raw);
}

std::optional<std::u16string> ReadRecord(JobContext& ctx, ItemId id) {
  std::optional<std::u16string> value = FetchRecord(ctx, id);
  if (value) ShowReadValue(ctx, ItemInfoOf(id), *value);
  return value;
}
