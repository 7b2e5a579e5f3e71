// The desktop's opener on Qt.
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "Platform.h"
#include "qt/QtInternal.h"

bool PlatformOpen(const std::string& target)
{
    const QString s = QStr(target);
    // An address with a scheme (mailto:, https:) goes as it is; anything else names a
    // local document or program.
    QUrl url(s, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().size() < 2) url = QUrl::fromLocalFile(QFileInfo(s).absoluteFilePath());
    return QDesktopServices::openUrl(url);
}

