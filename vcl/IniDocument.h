// A settings file as lines of text, with the private-profile rules of IniFiles.h for
// reading and writing its entries: names compare case-insensitively without the blanks
// around them, values lose their blanks and one pair of quotes, a missing key joins its
// section and a missing section is appended, and every other line keeps its text, its
// place and its own line end. It holds text only; reading and saving the file is
// IniFiles.cpp's part.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "IniEncoding.h"

class TIniDocument {
public:
    // No lines: a file that does not exist yet.
    TIniDocument() = default;
    // The lines of a file's bytes, and how it stores its text.
    static TIniDocument FromFile(std::string_view bytes);
    // The bytes of the file as the document stands, in the file's own encoding.
    std::string FileBytes() const;

    // Names and values are the program's text, UTF-8; a byte that is no UTF-8 counts as
    // U+FFFD. The value of the first line with the key in the first section of that name.
    bool ReadValue(const std::string& Section, const std::string& Ident, std::string& Value) const;
    bool SectionExists(const std::string& Section) const;

    // Whether a line for these names can be written without changing what the file
    // means (no line breaks; no "=" in the key, nor a ";" or "[" at its start).
    static bool CanWrite(const std::string& Section, const std::string& Ident);
    // Sets the value, quoted where the reading rules would change it; false, with the
    // document unchanged, where CanWrite says no.
    bool WriteValue(const std::string& Section, const std::string& Ident, const std::string& Value);

private:
    struct TLine {
        std::string Text;  // without its line end
        std::string End;   // "\r\n", "\n", "\r", or empty for a last line without one
    };

    static TIniDocument FromText(const std::string& text);
    std::string Text() const;
    // Names here are trimmed, well-formed UTF-8.
    size_t FindSection(std::string_view name) const;
    // The first line after the section that starts at `heading`.
    size_t SectionEnd(size_t heading) const;
    void EndLastLine();
    bool FindValue(std::string_view section, std::string_view key, std::string& value) const;
    void SetValue(const std::string& section, const std::string& key, const std::string& stored);

    std::vector<TLine> FLines;
    std::string FNewLine = "\r\n";  // for lines this program adds
    TIniEncoding FEncoding = TIniEncoding::Bytes;
};
