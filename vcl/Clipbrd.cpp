/*
 * Offers text and bitmap access to the clipboard through one shared object, passing each call to
 * the installed backend or, without one, to the platform's. Reads and writes hold a scoped open,
 * and the open count lets nested opens share one backend session.
 */
#include "Clipbrd.h"

#include "Internal.h"
#include "Platform.h"

using namespace vcl;

namespace {

TClipboardBackend* Chosen = nullptr;
TClipboardBackend& Backend() { return Chosen ? *Chosen : PlatformClipboard(); }

// Keeps the clipboard open for one access, also when the access raises.
class TOpenClipboard {
public:
    // When Open raises, construction fails and the destructor does not run, so a refused open is
    // not matched by a Close.
    explicit TOpenClipboard(TClipboard& c) : FClipboard(c) { FClipboard.Open(); }
    ~TOpenClipboard() { FClipboard.Close(); }
    TOpenClipboard(const TOpenClipboard&) = delete;
    TOpenClipboard& operator=(const TOpenClipboard&) = delete;

private:
    TClipboard& FClipboard;
};

}  // namespace

void SetClipboardBackend(TClipboardBackend* backend) { Chosen = backend; }

void TClipboard::Open()
{
    // The count rises only after the backend has opened, so after a failure it is still 0 and the
    // next call tries again.
    if (FOpenRefCount == 0 && !Backend().Open())
        throw EClipboardException("Zwischenablage kann nicht geöffnet werden");
    ++FOpenRefCount;
}

void TClipboard::Close()
{
    if (FOpenRefCount == 0) return;
    if (--FOpenRefCount == 0) Backend().Close();
}

std::string TClipboard::AsText()
{
    TOpenClipboard open(*this);
    return Backend().HasFormat(CF_TEXT) ? Backend().Text() : std::string();
}

void TClipboard::SetAsText(const std::string& text)
{
    TOpenClipboard open(*this);
    Backend().SetText(text);
}

void TClipboard::Assign(const TBitmap* bitmap)
{
    if (!bitmap) throw EClipboardException("Kein Bild für die Zwischenablage");
    TOpenClipboard open(*this);
    Backend().SetBitmap(*bitmap);
}

bool TClipboard::HasFormat(TClipboardFormat format) { return Backend().HasFormat(format); }

TClipboard* Clipboard()
{
    static TClipboard clipboard;
    return &clipboard;
}
