// How the desktop's locale writes times, for tests that work out the text the list shows.
#pragma once

#include <QLocale>
#include <QString>

namespace vellmo::test {

// The locale's long time format without its time zone ("t" outside quotes).
inline QString timeFormatWithoutZone(const QLocale &locale)
{
    QString format;
    bool quoted = false;
    for (const QChar c : locale.timeFormat(QLocale::LongFormat)) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (quoted || c != QLatin1Char('t'))
            format += c;
    }
    return format.simplified();
}

} // namespace vellmo::test
