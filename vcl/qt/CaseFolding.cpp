// Comparisons without case, by Qt's Unicode tables: the same on every system Qt runs on,
// and independent of the user's locale.
#include <QString>

#include "SysUtils.h"

bool AnsiSameText(std::string_view S1, std::string_view S2)
{
    return QString::fromUtf8(S1.data(), qsizetype(S1.size()))
               .compare(QString::fromUtf8(S2.data(), qsizetype(S2.size())), Qt::CaseInsensitive) == 0;
}
