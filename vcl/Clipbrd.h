// The clipboard: text and bitmaps, each write replacing everything it held before.
#pragma once

#include <string>

#include "Classes.h"
#include "Graphics.h"
#include "SysUtils.h"

#include "ClassicNamesBegin.h"

class EClipboardException : public Exception {
    using Exception::Exception;
};

// Clipboard formats under their classic numbers. There is one text format: plain text,
// UTF-8 towards the desktop.
using TClipboardFormat = unsigned;
namespace vcl {
constexpr TClipboardFormat CF_TEXT = 1;
constexpr TClipboardFormat CF_BITMAP = 2;
}  // namespace vcl

// Where the clipboard's contents go. The default backend is the desktop's clipboard;
// tests install one that records the writes or refuses to open.
class TClipboardBackend {
public:
    virtual ~TClipboardBackend() = default;
    // False when the clipboard cannot be opened (held by another program).
    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual bool HasFormat(TClipboardFormat format) = 0;
    // Empty when the clipboard holds no text.
    virtual std::string Text() = 0;
    // Both replace everything the clipboard held.
    virtual void SetText(const std::string& text) = 0;
    virtual void SetBitmap(const TBitmap& bitmap) = 0;
};

// Makes `backend` the clipboard for everything that follows; nullptr restores the
// desktop's clipboard. The caller keeps ownership. Not to be switched while open.
void SetClipboardBackend(TClipboardBackend* backend);

class TClipboard : public TObject {
public:
    // Opens may nest; only the outermost pair reaches the backend. Raises
    // EClipboardException when the clipboard cannot be opened.
    void Open();
    void Close();

    // Every access opens and closes the clipboard around itself, so each of them can
    // raise EClipboardException.
    std::string AsText();
    void SetAsText(const std::string& text);
    // Puts the picture on the clipboard in place of everything it held. On X11 other
    // programs can paste it as image/png and image/bmp, among others.
    void Assign(const TBitmap* bitmap);

    // Asks without opening the clipboard.
    bool HasFormat(TClipboardFormat format);

private:
    int FOpenRefCount = 0;
};

// The application's clipboard object.
TClipboard* Clipboard();

#include "ClassicNamesEnd.h"
