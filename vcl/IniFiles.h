// Settings files in the Windows INI format, with the private-profile rules, so that files
// of earlier installations on Windows read unchanged and what we write stays readable
// there.
//
// Reading
// - CR LF, LF and a CR alone each end a line, as they do for the Windows functions; so
//   files saved on Windows, on Linux and on classic Mac OS all read the same.
// - A line whose first non-blank character is "[" opens a section. Its name is the text
//   between that "[" and the last "]" of the line (the rest of the line when there is
//   none), without blanks around it. Taking the last "]" lets a name hold "]" itself.
// - A line whose first non-blank character is ";" is a comment. Any other line with a
//   "=" is a key line: the name is the text before the first "=", the value everything
//   after it. Lines without "=" are kept but mean nothing.
// - Section and key names compare case-insensitively (umlauts too) and without blanks
//   around them. Blanks here, as in Trim, are all characters up to U+0020.
// - A value loses its surrounding blanks, then one pair of enclosing quotes, double or
//   single, when it starts and ends with the same one.
// - When a section name occurs twice, only its first section counts, for reading and
//   writing alike, as with the Windows functions; the later ones are kept untouched.
//   Within a section the first line with the key wins.
// - A file that is missing, unreadable or not a regular file (a directory in its place)
//   reads as empty, so every read gives its default.
//
// Writing: every write reads the file as it is on disk and saves it at once.
// - An existing key keeps its line: the line becomes name=value with the name spelled as
//   in the file. A missing key goes right after the last key line of its section (right
//   after the section's heading when it has none), so that blank lines and comments at
//   the end of a section stay in front of the next heading they introduce. A missing
//   section is appended at the end of the file as "[Name]" followed by the key line,
//   without a blank line in between.
// - Every other line, the order of the lines and their own line ends stay as they were.
//   New lines end like most of the file's lines (CR LF, LF or CR); where no kind is the
//   most frequent, and in a new file, in CR LF.
// - A value that starts or ends with a blank, or starts and ends with the same quote
//   character, is written inside double quotes: the reader takes off exactly that pair,
//   so the value comes back exactly, here and on Windows. A line break cannot live inside
//   a line: each CR or LF of a value is written as a blank.
// - A section name with a line break, or a key name with a line break or "=", or a key
//   name that would start with ";" or "[", cannot be written without changing what the
//   file means; such a write raises EIniFileException and leaves the file alone.
//
// Saving keeps what the file is (SafeSave.h has the details).
// - A symbolic link stays a link, and the file it names is written.
// - The file is replaced atomically by a temporary file beside it that has the old
//   file's owner, group, permissions and extended attributes. Where a new file would
//   change what the file is (further hard links, an owner or attributes that cannot be
//   given to a new file, a folder we may not write), the file is overwritten in place,
//   with its room reserved first and its old content put back if a write fails.
// - The leftovers of a save that was killed half-way are removed by the next save.
// - If anything fails, or the existing file cannot be read or is write-protected,
//   EIniFileException with "nach <full path> kann nicht geschrieben werden" is raised and
//   the old file stays as it was.
//
// Encoding
// - A file that starts with the UTF-16LE byte order mark (FF FE), what Windows editors
//   save as "Unicode", is read as UTF-16LE and written back as UTF-16LE with its mark,
//   as the Windows functions do; one with the UTF-16BE mark (FE FF) likewise as UTF-16BE
//   (which Windows itself does not read). In such a file, a surrogate without its partner
//   and an odd last byte read as U+FFFD; the lines around them are kept.
// - Any other file is read as UTF-8 when it is valid UTF-8, otherwise as Windows-1252;
//   the five bytes that Windows-1252 leaves undefined (81, 8D, 8F, 90, 9D) stand for the
//   control characters of the same number, so every byte survives a read and a write.
//   After a UTF-8 byte order mark the file counts as UTF-8, and only the bytes that are
//   no UTF-8 read as Windows-1252. The mark itself is not part of the first line (on
//   Windows it would cost the first section).
// - Such a file is written in Windows-1252, like the files of earlier installations,
//   whenever the whole new text can be represented in it and reads back the same;
//   otherwise in UTF-8 without a byte order mark (a byte order mark is only written in the
//   odd case where the text itself starts with one). A byte order mark read is not kept.
// - Text given to this class is UTF-8; a byte that belongs to no valid UTF-8 sequence is
//   taken as U+FFFD.
#pragma once

#include <memory>
#include <string>

#include "Classes.h"
#include "SysUtils.h"

class TIniDocument;

class EIniFileException : public Exception {
    using Exception::Exception;
};

// What the two kinds of INI file share: every read and write follows the rules above,
// on the document that the kind hands out.
class TCustomIniFile : public TObject {
public:
    ~TCustomIniFile() override;

    const std::string& FileName() const { return FFileName; }

    // Missing key, empty value or a value that is no integer text (StrToInt) give the
    // default, silently.
    int ReadInteger(const std::string& Section, const std::string& Ident, int Default);
    // Read as an integer with the default 1 or 0; any integer other than 0 is true.
    bool ReadBool(const std::string& Section, const std::string& Ident, bool Default);
    std::string ReadString(const std::string& Section, const std::string& Ident, const std::string& Default);

    // A name that cannot be written raises EIniFileException and changes nothing.
    void WriteInteger(const std::string& Section, const std::string& Ident, int Value);
    // Written as "1" or "0".
    void WriteBool(const std::string& Section, const std::string& Ident, bool Value);
    void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);

    bool SectionExists(const std::string& Section);
    bool ValueExists(const std::string& Section, const std::string& Ident);

protected:
    // Nothing is read or created yet. A relative name is taken relative to the current
    // directory at this moment.
    explicit TCustomIniFile(const std::string& FileName);

    const std::string& FullPath() const { return FFullPath; }
    void SetFileName(const std::string& FileName);
    // Raises EIniFileException with "nach <full path> kann nicht geschrieben werden".
    [[noreturn]] void CannotWrite() const;

    // The document a read looks at.
    virtual const TIniDocument& DocumentToRead() = 0;
    // The document a write changes; it raises EIniFileException where the change could
    // not be kept.
    virtual TIniDocument& DocumentToChange() = 0;
    // The document from DocumentToChange has been changed.
    virtual void Changed() = 0;

private:
    std::string FFileName;
    std::string FFullPath;
};

// Every read reads the file as it is on disk, and every write saves it at once.
class TIniFile : public TCustomIniFile {
public:
    explicit TIniFile(const std::string& FileName);
    ~TIniFile() override;

protected:
    const TIniDocument& DocumentToRead() override;
    TIniDocument& DocumentToChange() override;
    void Changed() override;

private:
    // The file as the current call read it.
    std::unique_ptr<TIniDocument> FFile;
};

// The same file rules, with the whole file held in memory: it is read when the object
// is made, the writes change only the copy, and UpdateFile writes it back in one save.
// A save of several keys then either puts all of them in the file or leaves the file
// as it was.
class TMemIniFile : public TCustomIniFile {
public:
    explicit TMemIniFile(const std::string& FileName);
    ~TMemIniFile() override;

    // From now on the copy belongs to another file; with Reload it is read from there,
    // otherwise the copy as it stands will be written there.
    void Rename(const std::string& FileName, bool Reload);

    // Saves the copy to the file, as every write of TIniFile saves (atomically, unless
    // only an overwrite in place keeps what the file is); raises EIniFileException with
    // "nach <full path> kann nicht geschrieben werden" and leaves the file as it was
    // when that fails or when the file could not be read when the object was made. The
    // copy keeps the encoding and line ends of the file it was read from.
    void UpdateFile();

protected:
    const TIniDocument& DocumentToRead() override;
    TIniDocument& DocumentToChange() override;
    void Changed() override;

private:
    std::unique_ptr<TIniDocument> FCopy;
    // The file existed but could not be read: writing the copy would lose its lines.
    bool FFileUnreadable = false;
};
