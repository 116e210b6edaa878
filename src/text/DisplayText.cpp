#include "text/DisplayText.h"

#include "decode/Utf8.h"

#include <QByteArray>
#include <QDate>
#include <QLocale>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace {

bool needsReplacing(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

enum class Keep { Nothing, Tabs, TabsAndLineFeeds };

QString visibleText(QString text, Keep keep)
{
    const bool keepTabs = keep != Keep::Nothing;
    const bool keepLineFeeds = keep == Keep::TabsAndLineFeeds;
    const auto replaced = [keepLineFeeds](char16_t c) { return needsReplacing(c) && !(keepLineFeeds && c == u'\n'); };
    // Most texts hold nothing to replace: they are returned without a copy.
    const qsizetype size = text.size();
    qsizetype i = 0;
    const QChar *chars = text.constData();
    while (i < size && !replaced(chars[i].unicode()))
        ++i;
    if (i == size)
        return text;
    QString shown;
    shown.reserve(size + 8);
    shown.append(chars, i);
    for (; i < size; ++i) {
        const char16_t c = chars[i].unicode();
        if (!replaced(c)) {
            shown.append(QChar(c));
        } else if (c == u'\t') {
            shown.append(keepTabs ? QChar(u'\t') : QChar(u' '));
        } else if (c < 0x20 || c == 0x7F) {
            // Caret notation, which every font can show: "^J" for a line feed, "^[" for ESC.
            shown.append(QChar(u'^'));
            shown.append(QChar(c == 0x7F ? u'?' : static_cast<char16_t>(c + 0x40)));
        } else {
            shown.append(QChar(0xFFFD));
        }
    }
    return shown;
}

} // namespace

QString oneLineText(QString text)
{
    return visibleText(std::move(text), Keep::Nothing);
}

QString messageLineText(QString text)
{
    return visibleText(std::move(text), Keep::Tabs);
}

QString messageText(QString text)
{
    return visibleText(std::move(text), Keep::TabsAndLineFeeds);
}

QString fieldText(const QString &value)
{
    return oneLineText(shortenedText(value, kMaxFieldChars));
}

QString shortenedText(const QString &text, qsizetype maxChars)
{
    if (text.size() <= maxChars)
        return text;
    qsizetype cut = std::max<qsizetype>(maxChars - 1, 0);
    // Not between the halves of a surrogate pair.
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

bool isPlainText(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c >= 0x20 && c < 0x7F) || c == '\t'; });
}

void appendMessageLineText(QString &out, QByteArrayView bytes)
{
    if (isPlainText(bytes)) {
        out.append(QLatin1String(bytes.data(), bytes.size()));
        return;
    }
    out.append(messageLineText(displayText(std::string(bytes.data(), static_cast<std::size_t>(bytes.size())))));
}

QString displayText(const std::string &bytes)
{
    const auto size = static_cast<qsizetype>(bytes.size());
    if (!vellmo::isValidUtf8(bytes))
        return QString::fromLatin1(bytes.data(), size);
    // QString::fromUtf8 skips a leading byte order mark; the window shows it like any other.
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return QChar(0xFEFF) + QString::fromUtf8(bytes.data() + 3, size - 3);
    return QString::fromUtf8(bytes.data(), size);
}

std::string fieldBytes(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

namespace {

// The locale's long time format without its time-zone part ("t" outside quotes).
QString timeFormatWithoutZone(const QLocale &locale)
{
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString result;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && c == QLatin1Char('t'))
            continue;
        result += c;
    }
    return result.simplified();
}

} // namespace

QString dateTimeText(double value)
{
    if (!std::isfinite(value))
        return {};
    // The whole part counts days from 30 December 1899; the fraction is the time of day (of
    // either sign, as the value's magnitude).
    const double whole = std::trunc(value);
    auto ms = static_cast<qint64>(std::llround(std::fabs(value - whole) * 86400000.0));
    auto days = static_cast<qint64>(whole);
    if (ms >= 86400000) {
        ms -= 86400000;
        days += value < 0 ? -1 : 1;
    }
    const QLocale locale = QLocale::system();
    QString text = locale.toString(QDate(1899, 12, 30).addDays(days), QLocale::ShortFormat);
    if (ms != 0)
        text += QLatin1Char(' ') + locale.toString(QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)), timeFormatWithoutZone(locale));
    return text;
}

QString sizeText(qint64 octets)
{
    if (octets < 1024)
        return octets == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(octets);
    static const char *const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(octets) / 1024.0;
    std::size_t unit = 0;
    // 1,048,575 octets make 1024.0 KB once rounded: that is 1.0 MB.
    while (std::round(value * 10.0) >= 1024.0 * 10.0 && unit + 1 < std::size(units)) {
        value /= 1024.0;
        ++unit;
    }
    return QLocale().toString(value, 'f', 1) + QLatin1Char(' ') + QLatin1String(units[unit]);
}
