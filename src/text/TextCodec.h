#pragma once

#include <string>
#include <string_view>

// Conversions between the core's wide text (UTF-16) and the two 8-bit encodings the
// system meets: code page 936 (the INI files) and UTF-8 (file names, device text
// records and log lines: the system's 8-bit code page on this platform).
namespace text {

// Code page 936 bytes to UTF-16. A byte that does not start a valid code page 936
// character is kept as the lone code unit U+DC00 + byte, so that EncodeCp936 gives
// the very same byte back: a file is never changed by being loaded and saved.
std::u16string DecodeCp936(std::string_view bytes);

// UTF-16 to code page 936 bytes. Code units U+DC80..U+DCFF become the byte they stand
// for; a character that code page 936 cannot represent becomes "?".
std::string EncodeCp936(std::u16string_view text);

// Whether the code page 936 bytes of `text` end in a byte that reads as one character
// together with the ASCII byte `next` written right after it: a lone byte kept from a
// file (U+DC80..U+DCFF above) or a one-byte character, where that byte also opens a
// two-byte character that `next` completes. Written directly before `next`, such a
// text would not read back as it was.
bool Cp936JoinsNext(std::u16string_view text, char next);

// UTF-8 <-> UTF-16. Invalid UTF-8 sequences and lone surrogates become U+FFFD.
std::u16string FromUtf8(std::string_view bytes);
std::string ToUtf8(std::u16string_view text);

// ASCII-only helpers for building keys and numbers.
std::u16string FromAscii(std::string_view ascii);

}  // namespace text
