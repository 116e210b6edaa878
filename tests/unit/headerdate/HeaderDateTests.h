// What the header date tests share: the local zone set per case, date-time values written and
// read, and failures named.
#pragma once

#include "decode/Exceptions.h"
#include "decode/HeaderDate.h"

#include <QTest>

#include <ctime>
#include <functional>

namespace vellmo::test::headerdate {

// Sets the desktop zone of this process; fails the test when the zone data is missing, since
// the C library would then quietly fall back to UTC.
inline bool SetZone(const QByteArray &zone)
{
    const QString file = QStringLiteral("/usr/share/zoneinfo/") + QString::fromLatin1(zone);
    if (!QFile::exists(file)) {
        qWarning("Zone data %s is missing: install tzdata", qPrintable(file));
        return false;
    }
    qputenv("TZ", zone);
    tzset();
    return true;
}

// "DateTimeError: <message>", "ConvertError: <message>", another kind's name, or
// "no failure".
inline QByteArray Failure(const std::function<void()> &call)
{
    try {
        call();
    } catch (const DateTimeError &e) {
        return QByteArray("DateTimeError: ") + e.what();
    } catch (const ConvertError &e) {
        return QByteArray("ConvertError: ") + e.what();
    } catch (const std::exception &e) {
        return QByteArray("other: ") + e.what();
    }
    return "no failure";
}

} // namespace vellmo::test::headerdate
