// How the window turns bytes into text and back: bytes that are valid UTF-8 show as such, any
// other bytes one character per byte; field texts go to the server as UTF-8; date-time values
// show as the desktop's locale writes them.
#include "text/DisplayText.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>
#include "LocaleTexts.h"
#include "TestClasses.h"

#include <QTest>

#include <cmath>
#include <limits>
#include <string>

namespace {

// toStdString copies all size() bytes, so rows with embedded zero bytes reach the functions under
// test intact.
std::string bytesOf(const QByteArray &bytes)
{
    return bytes.toStdString();
}


} // namespace

// Tests of the text helpers displayText, fieldBytes, dateTimeText, oneLineText, messageLineText,
// messageText, shortenedText, appendMessageLineText and sizeText; each _data slot feeds rows to
// the slot of the same name.
class TestDisplayText : public QObject {
    Q_OBJECT

private slots:
    void sizeForPeople_data();
    void sizeForPeople();
    void shownText_data();
    void shownText();
    void fieldTextAsBytes_data();
    void fieldTextAsBytes();
    void fieldTextComesBackUnchanged_data();
    void fieldTextComesBackUnchanged();
    void dateAndTime_data();
    void dateAndTime();
    void valueThatIsNoNumber_data();
    void valueThatIsNoNumber();
    void visibleText_data();
    void visibleText();
    void messageTextKeepsItsLines_data();
    void messageTextKeepsItsLines();
    void shortened_data();
    void shortened();
    void messageLineAppended_data();
    void messageLineAppended();
};

void TestDisplayText::shownText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ascii") << QByteArray("+OK ready") << QStringLiteral("+OK ready");
    QTest::newRow("utf8") << QByteArray("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC") << QStringLiteral("Gr\u00FC\u00DFe \u20AC");
    QTest::newRow("utf8-four-bytes") << QByteArray("\xF0\x9F\x98\x80!") << QString(QStringLiteral("\U0001F600!"));
    QTest::newRow("latin1-byte-per-character") << QByteArray("caf\xE9") << QStringLiteral("caf\u00E9");
    // The pair at the start is valid UTF-8 but the lone byte at the end is not, so the whole line
    // falls back to one character per byte, the pair included.
    QTest::newRow("one-bad-byte-makes-all-bytes-characters")
        << QByteArray("\xC3\xBC and \xFC") << QStringLiteral("\u00C3\u00BC and \u00FC");
    // Truncated, overlong, surrogate and beyond-U+10FFFF sequences all count as invalid UTF-8, so
    // each of them switches the whole text to one character per byte.
    QTest::newRow("cut-utf8-sequence") << QByteArray("a\xE2\x82") << QStringLiteral("a\u00E2\u0082");
    QTest::newRow("overlong-form") << QByteArray("\xC0\xAF") << QStringLiteral("\u00C0\u00AF");
    QTest::newRow("overlong-three-bytes") << QByteArray("\xE0\x80\xAF") << QStringLiteral("\u00E0\u0080\u00AF");
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << QStringLiteral("\u00ED\u00A0\u0080");
    QTest::newRow("beyond-u10ffff") << QByteArray("\xF4\x90\x80\x80") << QStringLiteral("\u00F4\u0090\u0080\u0080");
    QTest::newRow("continuation-byte-alone") << QByteArray("x\x80y") << QStringLiteral("x\u0080y");
    // Zero, the byte order mark and control characters pass through unchanged here; replacing them
    // is left to oneLineText and messageLineText.
    QTest::newRow("zero-byte-kept") << QByteArray("a\0b", 3) << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
    QTest::newRow("byte-order-mark-kept") << QByteArray("\xEF\xBB\xBFx") << QString(QChar(0xFEFF) + QStringLiteral("x"));
    QTest::newRow("control-characters-kept") << QByteArray("a\tb\x01") << QStringLiteral("a\tb\u0001");
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestDisplayText::shownText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QCOMPARE(displayText(bytesOf(bytes)), shown);
}

void TestDisplayText::fieldTextAsBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ascii") << QStringLiteral("bob") << QByteArray("bob");
    QTest::newRow("umlaut-as-utf8") << QStringLiteral("b\u00F6b") << QByteArray("b\xC3\xB6" "b");
    QTest::newRow("beyond-bmp") << QString(QStringLiteral("\U0001F600")) << QByteArray("\xF0\x9F\x98\x80");
    // Blanks are not trimmed, so the field's bytes are exactly what was typed.
    QTest::newRow("blanks-kept") << QStringLiteral(" a b ") << QByteArray(" a b ");
    QTest::newRow("empty") << QString() << QByteArray();
}

void TestDisplayText::fieldTextAsBytes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(fieldBytes(text), bytesOf(bytes));
}

void TestDisplayText::fieldTextComesBackUnchanged_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QStringLiteral("pop.example.org:110");
    QTest::newRow("latin-letters") << QStringLiteral("j\u00FCrgen");
    QTest::newRow("euro-sign") << QStringLiteral("\u20AC100");
    // A leading byte order mark must survive the round trip and not be stripped when the bytes are
    // read back.
    QTest::newRow("byte-order-mark-first") << QString(QChar(0xFEFF) + QStringLiteral("x"));
}

void TestDisplayText::fieldTextComesBackUnchanged()
{
    // A field saved as bytes and read back shows what the user typed.
    QFETCH(QString, text);
    QCOMPARE(displayText(fieldBytes(text)), text);
}

void TestDisplayText::dateAndTime_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    // 45421 is 9 May 2024.
    QTest::newRow("afternoon") << 45421.0 + (14 * 3600 + 7 * 60 + 9) / 86400.0 << QDate(2024, 5, 9) << QTime(14, 7, 9);
    // An invalid QTime marks rows where only the date is expected, with no time part at all.
    QTest::newRow("midnight-has-no-time") << 45421.0 << QDate(2024, 5, 9) << QTime();
    QTest::newRow("one-second-past-midnight") << 45421.0 + 1 / 86400.0 << QDate(2024, 5, 9) << QTime(0, 0, 1);
    QTest::newRow("last-second-of-the-day") << 45421.0 + 86399 / 86400.0 << QDate(2024, 5, 9) << QTime(23, 59, 59);
    // The fraction falls short of the next day by far less than half a second, so rounding to
    // whole seconds carries into 10 May, and the text then shows only that date.
    QTest::newRow("rounds-up-to-the-next-midnight") << 45421.9999999999 << QDate(2024, 5, 10) << QTime();
    // Day 0 is 30 December 1899, so 0.5 is noon of that day.
    QTest::newRow("first-day") << 0.5 << QDate(1899, 12, 30) << QTime(12, 0, 0);
    // -1.25 gives the day before day 0 at 06:00: the whole part counts days back, while the time
    // is read forward from that day's midnight rather than as a quarter day before it.
    QTest::newRow("before-the-first-day") << -1.25 << QDate(1899, 12, 29) << QTime(6, 0, 0);
    QTest::newRow("leap-day") << 45351.75 << QDate(2024, 2, 29) << QTime(18, 0, 0);
}

void TestDisplayText::dateAndTime()
{
    QFETCH(double, value);
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    const QString text = dateTimeText(value);
    const QLocale locale = QLocale::system();
    const QString dateText = locale.toString(date, QLocale::ShortFormat);
    // Date-only rows expect exactly the short date, with no trailing blank or time.
    if (!time.isValid()) {
        QCOMPARE(text, dateText);
        return;
    }
    QVERIFY2(text.startsWith(dateText + QLatin1Char(' ')), qPrintable(text));
    // Everything after the date and its separating blank is taken as the time text.
    const QString timeText = text.mid(dateText.size() + 1);
    // The locale's long time, without its time zone.
    QCOMPARE(locale.toTime(timeText, vellmo::test::timeFormatWithoutZone(locale)), time);
    QCOMPARE(timeText, locale.toString(time, vellmo::test::timeFormatWithoutZone(locale)));
    // The check is skipped for an empty abbreviation, since an empty string would be found in any
    // text.
    const QString zone = QDateTime::currentDateTime().timeZoneAbbreviation();
    if (!zone.isEmpty())
        QVERIFY2(!timeText.contains(zone), qPrintable(timeText));
    // The time text must have no leading or trailing blanks.
    QCOMPARE(timeText, timeText.trimmed());
}

void TestDisplayText::valueThatIsNoNumber_data()
{
    QTest::addColumn<double>("value");
    QTest::newRow("not-a-number") << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
    QTest::newRow("minus-infinity") << -std::numeric_limits<double>::infinity();
}

void TestDisplayText::valueThatIsNoNumber()
{
    QFETCH(double, value);
    // NaN and both infinities give an empty string instead of a date.
    QCOMPARE(dateTimeText(value), QString());
}

// text: as a server or an author wrote it; oneLine: shown in the log, the status or a list
// cell; messageLine: shown as a line of a message.
void TestDisplayText::visibleText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("oneLine");
    QTest::addColumn<QString>("messageLine");
    // Lets a row state plainly that its expected text equals its input.
    const auto same = [](const QString &text) { return text; };
    QTest::newRow("plain-unchanged") << QStringLiteral("+OK ready") << same("+OK ready") << same("+OK ready");
    QTest::newRow("empty") << QString() << QString() << QString();
    QTest::newRow("line-feed-and-cr") << QStringLiteral("a\nb\rc") << QStringLiteral("a^Jb^Mc")
                                      << QStringLiteral("a^Jb^Mc");
    QTest::newRow("zero-and-escape") << QString(QChar(0)) + QStringLiteral("\x1B[31m")
                                     << QStringLiteral("^@^[[31m") << QStringLiteral("^@^[[31m");
    // Tab is the only character the two forms treat differently here: a one-line text turns it
    // into a blank, while a message line keeps it.
    QTest::newRow("tab") << QStringLiteral("a\tb") << QStringLiteral("a b") << QStringLiteral("a\tb");
    QTest::newRow("delete") << QStringLiteral("a\x7F") << QStringLiteral("a^?") << QStringLiteral("a^?");
    // C1 controls, the Unicode line and paragraph separators and, in the next rows, the bidi
    // controls become U+FFFD rather than caret notation.
    QTest::newRow("c1-next-line") << QStringLiteral("a\u0085b") << QStringLiteral("a\uFFFDb") << QStringLiteral("a\uFFFDb");
    QTest::newRow("separators") << QStringLiteral("a\u2028b\u2029") << QStringLiteral("a\uFFFDb\uFFFD")
                                << QStringLiteral("a\uFFFDb\uFFFD");
    QTest::newRow("bidi-embeddings-and-overrides") << QStringLiteral("\u202A\u202B\u202C\u202D\u202Ex")
                                                   << QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFD\uFFFDx")
                                                   << QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFD\uFFFDx");
    QTest::newRow("bidi-isolates") << QStringLiteral("\u2066\u2067\u2068\u2069x")
                                   << QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFDx")
                                   << QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFDx");
    // Marks that reorder nothing, right-to-left text, a byte order mark and characters next to
    // the replaced ranges stay.
    QTest::newRow("marks-and-neighbours-kept")
        << QStringLiteral("\u200E\u200F\u061C\u05E9\u0627\uFEFF\u00A0\u2027\u202F\u2065\u206A ~")
        << same(QStringLiteral("\u200E\u200F\u061C\u05E9\u0627\uFEFF\u00A0\u2027\u202F\u2065\u206A ~"))
        << same(QStringLiteral("\u200E\u200F\u061C\u05E9\u0627\uFEFF\u00A0\u2027\u202F\u2065\u206A ~"));
}

void TestDisplayText::visibleText()
{
    QFETCH(QString, text);
    QFETCH(QString, oneLine);
    QFETCH(QString, messageLine);
    QCOMPARE(oneLineText(text), oneLine);
    QCOMPARE(messageLineText(text), messageLine);
}

// A message's text of several lines as the reader's Message tab shows it: each line by the
// rule of message lines, the line feeds between them kept.
void TestDisplayText::messageTextKeepsItsLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << QStringLiteral("Hello,\n\tindented\n") << QStringLiteral("Hello,\n\tindented\n");
    // Only the line feed is kept as a line break; the carriage return before it shows as ^M.
    QTest::newRow("cr-and-escape") << QStringLiteral("a\r\nb\x1B[2J") << QStringLiteral("a^M\nb^[[2J");
    // What HTML references such as "&#x202E;", "&#1;" and "&#27;" become.
    QTest::newRow("override-and-controls") << QStringLiteral("pay \u202Etxt.exe\n\u0001\u001B")
                                           << QStringLiteral("pay \uFFFDtxt.exe\n^A^[");
    // Arabic and Hebrew read right to left as they are.
    QTest::newRow("right-to-left-scripts") << QStringLiteral("\u0645\u0631\u062D\u0628\u0627\n\u05E9\u05DC\u05D5\u05DD")
                                           << QStringLiteral("\u0645\u0631\u062D\u0628\u0627\n\u05E9\u05DC\u05D5\u05DD");
    QTest::newRow("separator") << QStringLiteral("a\u2028b") << QStringLiteral("a\uFFFDb");
}

void TestDisplayText::messageTextKeepsItsLines()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(messageText(text), shown);
}

void TestDisplayText::shortened_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<QString>("shown");
    QTest::newRow("short") << QStringLiteral("abc") << 5 << QStringLiteral("abc");
    QTest::newRow("exact") << QStringLiteral("abcde") << 5 << QStringLiteral("abcde");
    // Four characters plus the ellipsis make up the five allowed.
    QTest::newRow("one-over") << QStringLiteral("abcdef") << 5 << QStringLiteral("abcd\u2026");
    // An emoji is two UTF-16 units: it is kept whole or left out whole.
    QTest::newRow("surrogate-pair-at-the-cut") << QStringLiteral("abc\U0001F600xyz") << 5 << QStringLiteral("abc\u2026");
    QTest::newRow("surrogate-pair-before-the-cut") << QStringLiteral("ab\U0001F600xyz") << 5
                                                   << QStringLiteral("ab\U0001F600\u2026");
    QTest::newRow("empty") << QString() << 5 << QString();
}

void TestDisplayText::shortened()
{
    QFETCH(QString, text);
    QFETCH(int, maxChars);
    QFETCH(QString, shown);
    const QString result = shortenedText(text, maxChars);
    QCOMPARE(result, shown);
    // Checked for every row: the limit counts UTF-16 units, and no surrogate pair may be split.
    QVERIFY(result.size() <= maxChars);
    QVERIFY(result.isValidUtf16());
}

// bytes: one line of a message as sent; shown: the text a reader window shows for it.
void TestDisplayText::messageLineAppended_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QByteArray printable;
    // The loop runs from 0x20 to 0x7E, the printable ASCII range, and stops before 0x7F, so the
    // counter never leaves the range of char.
    for (char c = 0x20; c < 0x7F; ++c)
        printable += c;
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("printable-ascii") << printable << QString::fromLatin1(printable);
    QTest::newRow("tabs-kept") << QByteArray("\ta\tb\t") << QStringLiteral("\ta\tb\t");
    // A line feed inside one message line shows as ^J, unlike messageText, which keeps the line
    // feeds between lines.
    QTest::newRow("controls-in-caret-notation") << QByteArray("a\x01\nb\x1B[0m") << QStringLiteral("a^A^Jb^[[0m");
    QTest::newRow("delete-in-caret-notation") << QByteArray("b\x7F") << QStringLiteral("b^?");
    QTest::newRow("utf8") << QByteArray("Gr\xC3\xBC\xC3\x9F" "e") << QStringLiteral("Gr\u00FC\u00DFe");
    QTest::newRow("latin1") << QByteArray("caf\xE9") << QStringLiteral("caf\u00E9");
    QTest::newRow("byte-order-mark-kept") << QByteArray("\xEF\xBB\xBFx") << QStringLiteral("\uFEFFx");
    QTest::newRow("c1-control-replaced") << QByteArray("a\xC2\x85") << QStringLiteral("a\uFFFD");
    // The lone 0x85 byte makes the line invalid UTF-8, so it is read one character per byte; the
    // C1 control that this byte becomes is replaced, while 0xE9 shows as é.
    QTest::newRow("latin1-c1-byte-replaced") << QByteArray("\x85\xE9") << QStringLiteral("\uFFFD\u00E9");
    QTest::newRow("bidi-isolate-replaced") << QByteArray("\xE2\x81\xA7x") << QStringLiteral("\uFFFDx");
}

void TestDisplayText::messageLineAppended()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    // The same text as the functions for whole texts give, after what is there already.
    QCOMPARE(messageLineText(displayText(bytesOf(bytes))), shown);
    // A non-empty starting text checks that appending keeps what is already there and adds nothing
    // in between.
    QString text = QStringLiteral("before\n");
    appendMessageLineText(text, bytes);
    QCOMPARE(text, QStringLiteral("before\n") + shown);
}

void TestDisplayText::sizeForPeople_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("expected");

    QTest::newRow("zero") << qint64(0) << u"0 bytes"_qs;
    QTest::newRow("one") << qint64(1) << u"1 byte"_qs;
    // Sizes below 1024 are written as whole bytes, with the singular only for 1.
    QTest::newRow("below-kilobyte") << qint64(1023) << u"1023 bytes"_qs;
    QTest::newRow("kilobyte") << qint64(1024) << u"1.0 KB"_qs;
    // Units step by 1024 and show one decimal: 4380000 / 1024 / 1024 is about 4.18, written as 4.2
    // MB.
    QTest::newRow("megabytes") << qint64(4380000) << u"4.2 MB"_qs;
    // Starting from qint64(3) keeps each product in 64 bits, since 3 * 1024^3 exceeds the int
    // range.
    QTest::newRow("gigabytes") << qint64(3) * 1024 * 1024 * 1024 << u"3.0 GB"_qs;
}

void TestDisplayText::sizeForPeople()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, expected);
    QCOMPARE(sizeText(bytes), expected);
}

VELLMO_TEST_CLASS(TestDisplayText);
#include "decoding_displaytext.moc"
