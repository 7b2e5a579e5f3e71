// The bytes of a settings file and its text. The rules are those of IniFiles.h
// ("Encoding"): UTF-16 with a byte order mark stays UTF-16; any other file is UTF-8 when
// it is valid UTF-8 and Windows-1252 otherwise, and is written in Windows-1252 whenever
// that keeps the text. Nothing here touches a file.
#pragma once

#include <string>
#include <string_view>

// How a file stores its text. A file of single bytes is Windows-1252 or UTF-8, chosen
// anew by every write; a UTF-16 file stays UTF-16 in its own byte order.
enum class TIniEncoding { Bytes, Utf16LE, Utf16BE };

struct TIniText {
    std::string Text;  // UTF-8
    TIniEncoding Encoding = TIniEncoding::Bytes;
};

// The text of a file's bytes. Any bytes read: what has no character becomes U+FFFD (in
// UTF-16) or the Windows-1252 character of the byte, so every byte survives.
TIniText DecodeIniFile(std::string_view bytes);

// The bytes of well-formed UTF-8 text for a file of that encoding.
std::string EncodeIniFile(const std::string& text, TIniEncoding encoding);

// The text as well-formed UTF-8: each byte that belongs to no valid sequence becomes
// U+FFFD.
std::string SanitizedUtf8(std::string_view s);
