// The clipboard on Qt.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "Clipbrd.h"
#include "Platform.h"
#include "qt/QtInternal.h"

using namespace vcl;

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

}  // namespace

TClipboardBackend& PlatformClipboard()
{
    static TQtClipboardBackend clipboard;
    return clipboard;
}
