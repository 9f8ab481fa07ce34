#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "items/ItemId.h"

struct JobContext;
class CDevAccess;

// One identity record between the system and the device: MAC records of 6 bytes and
// zero-terminated 8-bit text records, each written, read back and compared, or read
// and shown. Job thread only.

// Size of the read-back and read buffer.
constexpr int32_t kRecordBufferSize = 512;

// Two hexadecimal digits per byte from the left; a final odd digit is ignored.
// count: in, the buffer's capacity; out, the bytes produced. False for no capacity.
bool HexTextToBytes(const std::u16string& text, uint8_t* buffer, int32_t& count);
// Two upper-case digits per byte, nothing between them.
std::u16string BytesToHexText(const uint8_t* bytes, int32_t count);

// The text in the system's 8-bit code page with its terminating zero (the zero is the
// last byte of the result); none for an empty text or one the conversion refuses.
std::optional<std::string> ToAnsiText(const std::u16string& text);
// The bytes up to the first zero, or count bytes when none comes first; none when
// that gives an empty text.
std::optional<std::u16string> FromAnsiText(const uint8_t* bytes, int32_t count);

// Writes an item's value to its record, reads the record back and compares; false at
// the first step that fails, with its run-log lines written.
[[nodiscard]] bool WriteRecord(JobContext& ctx, ItemId id, const std::u16string& value);
// Reads an item's record: a MAC as 12 upper-case hexadecimal digits, the others as text.
// None when the read fails; an empty MAC record fails, an empty text record is an empty
// text. Writes the run-log lines of the read only.
std::optional<std::u16string> FetchRecord(JobContext& ctx, ItemId id);
// As FetchRecord, but writes no run-log line and answers an empty record (MAC or text) as
// an empty text: for a look at the device whose caller tells what it found.
std::optional<std::u16string> PeekRecord(CDevAccess& device, ItemId id);
// As FetchRecord, and shows the value in the item's box (and, but for the IMEI, in a
// message line).
std::optional<std::u16string> ReadRecord(JobContext& ctx, ItemId id);
