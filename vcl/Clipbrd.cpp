#include "Clipbrd.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "qt/QtInternal.h"

namespace {

// The desktop's clipboard through Qt. Qt owns the X11 selection and answers other
// programs' requests from the event loop, converting on demand: text as UTF8_STRING,
// STRING and text/plain, a picture as image/png, image/bmp and the other formats that
// Qt's image writers know. Nothing can hold it locked, so opening always succeeds.
class TQtClipboardBackend : public TClipboardBackend {
public:
    bool Open() override { return true; }
    void Close() override {}
    bool HasFormat(TClipboardFormat format) override
    {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (!data) return false;
        switch (format) {
        case CF_TEXT: return data->hasText();
        case CF_BITMAP: return data->hasImage();
        default: return false;
        }
    }
    std::string Text() override { return StdStr(QGuiApplication::clipboard()->text()); }
    // QClipboard replaces its whole mime data on every set, so each write drops every
    // format the clipboard held before.
    void SetText(const std::string& text) override { QGuiApplication::clipboard()->setText(QStr(text)); }
    // A deep copy: a row pointer taken from the bitmap earlier must not write into
    // what the clipboard holds.
    void SetBitmap(const TBitmap& bitmap) override { QGuiApplication::clipboard()->setImage(ImageView(BitmapPixels(bitmap)).copy()); }
};

TQtClipboardBackend QtBackend;
TClipboardBackend* Backend = &QtBackend;

// Keeps the clipboard open for one access, also when the access raises.
class TOpenClipboard {
public:
    explicit TOpenClipboard(TClipboard& c) : FClipboard(c) { FClipboard.Open(); }
    ~TOpenClipboard() { FClipboard.Close(); }
    TOpenClipboard(const TOpenClipboard&) = delete;
    TOpenClipboard& operator=(const TOpenClipboard&) = delete;

private:
    TClipboard& FClipboard;
};

}  // namespace

void SetClipboardBackend(TClipboardBackend* backend) { Backend = backend ? backend : &QtBackend; }

void TClipboard::Open()
{
    if (FOpenRefCount == 0 && !Backend->Open())
        throw EClipboardException("Zwischenablage kann nicht geöffnet werden");
    ++FOpenRefCount;
}

void TClipboard::Close()
{
    if (FOpenRefCount == 0) return;
    if (--FOpenRefCount == 0) Backend->Close();
}

std::string TClipboard::AsText()
{
    TOpenClipboard open(*this);
    return Backend->HasFormat(CF_TEXT) ? Backend->Text() : std::string();
}

void TClipboard::SetAsText(const std::string& text)
{
    TOpenClipboard open(*this);
    Backend->SetText(text);
}

void TClipboard::Assign(const TBitmap* bitmap)
{
    if (!bitmap) throw EClipboardException("Kein Bild für die Zwischenablage");
    TOpenClipboard open(*this);
    Backend->SetBitmap(*bitmap);
}

bool TClipboard::HasFormat(TClipboardFormat format) { return Backend->HasFormat(format); }

TClipboard* Clipboard()
{
    static TClipboard clipboard;
    return &clipboard;
}
