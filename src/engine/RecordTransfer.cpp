#include "engine/RecordTransfer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/DevAccess.h"
#include "engine/JobContext.h"
#include "engine/JobSteps.h"
#include "port/ControlIds.h"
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

// Where each record's value lives in the system.
struct RecordItem {
  int32_t Code;
  bool Mac;
  int Box;
  std::u16string JobValues::*Value;
  const char16_t* ShownAs;  // the message line that shows a read value; none for the IMEI
};

constexpr RecordItem kRecordItems[] = {
    {ITEM_SN, false, IDC_SN_BOX, &JobValues::Sn, u"DEVSN:%s"},
    {ITEM_WIFI_MAC, true, IDC_WIFIMAC_BOX, &JobValues::WifiMac, u"WIFIMAC:%s"},
    {ITEM_LAN_MAC, true, IDC_LANMAC_BOX, &JobValues::LanMac, u"LANMAC:%s"},
    {ITEM_BT_MAC, true, IDC_BTMAC_BOX, &JobValues::BtMac, u"BTMAC:%s"},
    {ITEM_IMEI, false, IDC_IMEI_BOX, &JobValues::Imei, nullptr},
};

const RecordItem* FindRecordItem(int32_t code) {
  for (const RecordItem& item : kRecordItems) {
    if (item.Code == code) return &item;
  }
  return nullptr;
}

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
int32_t ReportedSize(int32_t size) {
  return std::min<int32_t>(static_cast<uint16_t>(size), kRecordBufferSize);
}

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

void ShowValue(JobContext& ctx, const RecordItem& item, const std::u16string& value, bool withLine) {
  if (withLine && item.ShownAs) AddMessageLine(ctx.Window, text::SafeFormat(item.ShownAs, {value}), LINE_NORMAL);
  ctx.Window.SetControlText(item.Box, value);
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

bool WriteMacRecord(JobContext& ctx, int32_t item, const std::u16string& mac) {
  LogA(ctx, 2, "-------------------WriteMac----------------");
  uint8_t bytes[kMacRecordSize] = {};
  int32_t count = kMacRecordSize;
  HexTextToBytes(mac, bytes, count);
  LogMacBytes(ctx, "item=%d,write mac %02x:%02x:%02x:%02x:%02x:%02x", item, bytes);

  if (ctx.Device->DA_WriteProvisioningData(item, bytes, count, 0) == 0) {
    LogA(ctx, 2, "DA_WriteProvisioningData failed.");
    return false;
  }

  RecordBuffer readBack{};
  int32_t size = kMacReadCapacity;
  if (ctx.Device->DA_ReadProvisioningData(item, readBack.data(), &size, 0) == 0) {
    LogA(ctx, 2, "DA_WriteProvisioningData readback failed.nReadbackSize=%d", {unsigned{static_cast<uint16_t>(size)}});
    return false;
  }
  LogMacBytes(ctx, "item=%d,read mac %02x:%02x:%02x:%02x:%02x:%02x", item, readBack.data());

  // The reported size takes no part: the read-back has to begin with the bytes written.
  if (std::memcmp(bytes, readBack.data(), static_cast<size_t>(count)) != 0) {
    LogA(ctx, 2, "DA_WriteProvisioningData compare failed.");
    return false;
  }
  return true;
}

bool WriteTextRecord(JobContext& ctx, int32_t item) {
  const RecordItem* record = FindRecordItem(item);
  const std::optional<std::string> bytes =
      record ? ToAnsiText(ctx.State.Values.*record->Value) : std::nullopt;
  if (!bytes) {
    LogA(ctx, 2, "convert value failed.");
    return false;
  }
  const auto* data = reinterpret_cast<const uint8_t*>(bytes->data());
  const auto count = static_cast<int32_t>(bytes->size());

  if (ctx.Device->DA_WriteProvisioningData(item, data, count, 0) == 0) {
    LogA(ctx, 2, "DA_WriteProvisioningData failed.");
    return false;
  }

  RecordBuffer readBack{};
  int32_t size = kTextReadCapacity;
  if (ctx.Device->DA_ReadProvisioningData(item, readBack.data(), &size, 0) == 0) {
    LogA(ctx, 2, "DA_WriteProvisioningData readback failed.");
    return false;
  }

  const std::string_view written = BufferText(data, bytes->size());
  const std::string_view read = BufferText(readBack.data(), readBack.size());
  LogA(ctx, 2, "Write:%s,Read:%s", {written, read});

  // A text longer than the buffer cannot have been read back whole.
  const bool equal = bytes->size() <= readBack.size() &&
                     std::memcmp(data, readBack.data(), bytes->size()) == 0;
  if (!equal) {
    LogA(ctx, 2, "Write:%s,Read:%s", {written, read});
    LogA(ctx, 2, "DA_WriteProvisioningData compare failed.");
    return false;
  }
  return true;
}

bool ReadMacRecord(JobContext& ctx, int32_t item) {
  LogA(ctx, 2, "-------------------Read Mac----------------");
  RecordBuffer buffer{};
  int32_t size = kMacReadCapacity;
  if (ctx.Device->DA_ReadProvisioningData(item, buffer.data(), &size, 0) == 0) {
    LogA(ctx, 2, "DA_WriteProvisioningData readback failed.nReadbackSize=%d", {unsigned{static_cast<uint16_t>(size)}});
    return false;
  }
  const int32_t length = ReportedSize(size);
  if (length == 0) {
    LogA(ctx, 2, "DA_ReadProvisioningData return size 0");
    return false;
  }
  LogMacBytes(ctx, "item=%d,read mac %02x:%02x:%02x:%02x:%02x:%02x", item, buffer.data());

  const RecordItem* record = FindRecordItem(item);
  if (record && record->Mac) ShowValue(ctx, *record, BytesToHexText(buffer.data(), length), true);
  return true;
}

bool ReadTextRecord(JobContext& ctx, int32_t item) {
  RecordBuffer buffer{};
  int32_t size = kTextReadCapacity;
  if (ctx.Device->DA_ReadProvisioningData(item, buffer.data(), &size, 0) == 0) {
    LogA(ctx, 2, "DA_ReadProvisioningData failed.");
    return false;
  }
  std::u16string value;
  if (const int32_t length = ReportedSize(size); length != 0) {
    const std::optional<std::u16string> converted = FromAnsiText(buffer.data(), length);
    if (!converted) {
      LogA(ctx, 2, "convert value failed.");
      return false;
    }
    value = *converted;
  }

  if (const RecordItem* record = FindRecordItem(item)) ShowValue(ctx, *record, value, item == ITEM_SN);
  return true;
}
