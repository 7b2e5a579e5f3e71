// The two kinds of INI file over one set of rules: the document (IniDocument.h) says
// what the text means, the platform (SafeSave.h) reads and saves the bytes. They differ
// only in when the file is read and saved.
#include "IniFiles.h"

#include "IniDocument.h"
#include "SafeSave.h"

namespace {

// A file that is missing or cannot be read reads as empty.
TIniDocument ReadDocument(const std::string& path)
{
    std::string bytes;
    return ReadWholeFile(path, bytes) == TFileRead::Read ? TIniDocument::FromFile(bytes) : TIniDocument{};
}

}  // namespace

// ---------------------------------------------------------------------------------------
// What both kinds share

TCustomIniFile::TCustomIniFile(const std::string& FileName) { SetFileName(FileName); }

TCustomIniFile::~TCustomIniFile() = default;

void TCustomIniFile::SetFileName(const std::string& FileName)
{
    FFileName = FileName;
    FFullPath = ExpandFileName(FileName);
}

void TCustomIniFile::CannotWrite() const
{
    throw EIniFileException(Format("nach %s kann nicht geschrieben werden", {FFullPath}));
}

std::string TCustomIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                       const std::string& Default)
{
    std::string value;
    return DocumentToRead().ReadValue(Section, Ident, value) ? value : Default;
}

int TCustomIniFile::ReadInteger(const std::string& Section, const std::string& Ident, int Default)
{
    int value = 0;
    return TryStrToInt(ReadString(Section, Ident, ""), value) ? value : Default;
}

bool TCustomIniFile::ReadBool(const std::string& Section, const std::string& Ident, bool Default)
{
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

bool TCustomIniFile::SectionExists(const std::string& Section) { return DocumentToRead().SectionExists(Section); }

bool TCustomIniFile::ValueExists(const std::string& Section, const std::string& Ident)
{
    std::string value;
    return DocumentToRead().ReadValue(Section, Ident, value);
}

void TCustomIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value)
{
    // Checked before the document is fetched, so that such a write never touches the file.
    if (!TIniDocument::CanWrite(Section, Ident)) CannotWrite();
    DocumentToChange().WriteValue(Section, Ident, Value);
    Changed();
}

void TCustomIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int Value)
{
    WriteString(Section, Ident, IntToStr(Value));
}

void TCustomIniFile::WriteBool(const std::string& Section, const std::string& Ident, bool Value)
{
    WriteString(Section, Ident, Value ? "1" : "0");
}

// ---------------------------------------------------------------------------------------
// The file on disk at every call

TIniFile::TIniFile(const std::string& FileName) : TCustomIniFile(FileName) {}

TIniFile::~TIniFile() = default;

const TIniDocument& TIniFile::DocumentToRead()
{
    FFile = std::make_unique<TIniDocument>(ReadDocument(FullPath()));
    return *FFile;
}

TIniDocument& TIniFile::DocumentToChange()
{
    // A file that exists but cannot be read would lose all its other lines if it were
    // rewritten from nothing.
    std::string bytes;
    const TFileRead read = ReadWholeFile(FullPath(), bytes);
    if (read == TFileRead::Unusable) CannotWrite();
    FFile = std::make_unique<TIniDocument>(read == TFileRead::Read ? TIniDocument::FromFile(bytes) : TIniDocument{});
    return *FFile;
}

void TIniFile::Changed()
{
    if (!SaveFileSafely(FullPath(), FFile->FileBytes())) CannotWrite();
}

// ---------------------------------------------------------------------------------------
// The file in memory

TMemIniFile::TMemIniFile(const std::string& FileName) : TCustomIniFile(FileName)
{
    Rename(FileName, true);
}

TMemIniFile::~TMemIniFile() = default;

void TMemIniFile::Rename(const std::string& FileName, bool Reload)
{
    SetFileName(FileName);
    if (!Reload) {
        // Nothing of the new file is lost by writing the copy there.
        FFileUnreadable = false;
        return;
    }
    std::string bytes;
    const TFileRead read = ReadWholeFile(FullPath(), bytes);
    FFileUnreadable = read == TFileRead::Unusable;
    FCopy = std::make_unique<TIniDocument>(read == TFileRead::Read ? TIniDocument::FromFile(bytes) : TIniDocument{});
}

const TIniDocument& TMemIniFile::DocumentToRead() { return *FCopy; }

TIniDocument& TMemIniFile::DocumentToChange() { return *FCopy; }

void TMemIniFile::Changed() {}

void TMemIniFile::UpdateFile()
{
    // A file that exists but could not be read would lose its other lines.
    if (FFileUnreadable) CannotWrite();
    if (!SaveFileSafely(FullPath(), FCopy->FileBytes())) CannotWrite();
}
