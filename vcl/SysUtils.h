// Errors, number and text conversions with the component model's exact rules; files,
// folders and the environment through the platform.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Classes.h"

#include "ClassicNamesBegin.h"

// Text that shows whole: each NUL character becomes the visible mark U+2400, since a
// message quoting a value with a NUL in it would otherwise end there.
std::string WithVisibleNul(const std::string& s);

// Every error the program raises. Its message is shown as it stands by the
// application's error report, a NUL in it as a visible mark.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& msg) : std::runtime_error(WithVisibleNul(msg)) {}
    std::string Message() const { return what(); }
};

// The silent error: it ends what is under way, and the error report shows nothing.
class EAbort : public Exception {
    using Exception::Exception;
};
[[noreturn]] void Abort();

class EConvertError : public Exception {
    using Exception::Exception;
};
class EListError : public Exception {
    using Exception::Exception;
};
class EInvalidCast : public Exception {
    using Exception::Exception;
};

// Replaces each "%s" of the pattern, in order, with the arguments.
std::string Format(const std::string& pattern, std::initializer_list<std::string> args);

std::string IntToStr(int64_t v);
// Upper-case hexadecimal digits, at least `digits` of them; negative values as their
// 32-bit two's complement.
std::string IntToHex(int64_t v, int digits);

// Leading spaces skipped, then either an optional sign with decimal digits inside the
// signed 32-bit range, or "$", "x", "X", "0x", "0X" with one to eight hexadecimal
// digits (values from 80000000 up come out negative); nothing may follow. Anything
// else raises EConvertError "'<text>' ist kein gültiger Integerwert".
int StrToInt(const std::string& s);
int StrToIntDef(const std::string& s, int def);
bool TryStrToInt(const std::string& s, int& value);

// Removes leading and trailing blanks and control characters (everything up to U+0020).
std::string Trim(const std::string& s);

// The number of characters (code points) of a UTF-8 text.
int Utf8Length(const std::string& s);
// The last `n` characters, or the whole text if it is shorter.
std::string Utf8Right(const std::string& s, int n);
// Everything but the last `n` characters.
std::string Utf8DropRight(const std::string& s, int n);

// Whether two texts are the same but for case, by the platform's Unicode case rules,
// which no locale changes.
bool AnsiSameText(std::string_view S1, std::string_view S2);

// Files, folders and the environment: each platform's own (vcl/posix/Files.cpp).
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// Creates the folder and any missing parent; true when it exists afterwards.
bool ForceDirectories(const std::string& path);
// The user may create and replace files in the folder.
bool DirectoryIsWritable(const std::string& path);
// The value of an environment variable, empty when it is not set.
std::string GetEnvironmentVariable(const std::string& name);
// The absolute, normalized form of a file name, a relative one taken from the current
// folder at this moment; the name as it stands where the current folder is unknown.
std::string ExpandFileName(const std::string& FileName);
// The user's own folder for the program's settings and permissions, with a trailing
// separator; on POSIX systems $XDG_CONFIG_HOME/quendrix/, or $HOME/.config/quendrix/
// where XDG_CONFIG_HOME is empty or no absolute path. Its name is the program's,
// whatever the executable is called, so that a renamed executable finds what it kept.
// It need not exist yet.
std::string UserSettingsFolder();

// Path helpers: the directory part keeps its trailing separator.
std::string ExtractFilePath(const std::string& path);
std::string ExtractFileName(const std::string& path);

#include "ClassicNamesEnd.h"
