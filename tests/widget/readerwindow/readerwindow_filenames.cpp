// The file name proposed for saving an attachment: it stays in the folder chosen, shows no
// hidden or control characters, and fits the file system, cut on whole characters with its
// extension kept.
#include "mime/ReadableMessage.h"
#include "TestClasses.h"
#include "ui/reader/ReadableView.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString Repeated(const QString &text, int times)
{
    return text.repeated(times);
}

// Each 'a' is one byte in UTF-8, so a row built from Ascii(n) is exactly n bytes long, and the
// limits below can be read straight from the counts.
QString Ascii(int count)
{
    return QString(count, u'a');
}

QByteArray OneAttachmentMessage()
{
    // A plain text part followed by one attachment, a.bin, whose body is "abc". The save test
    // below passes index 0 and reads back "abc", so attachment indexes count only the attachment
    // and not the text part.
    return "Subject: one attachment\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
           "--b\r\nContent-Type: text/plain\r\n\r\ntext\r\n"
           "--b\r\nContent-Type: application/octet-stream\r\n"
           "Content-Disposition: attachment; filename=\"a.bin\"\r\n\r\nabc\r\n--b--\r\n";
}

} // namespace

class TestAttachmentFileNames : public QObject {
    Q_OBJECT

private slots:
    void safeFileName_data();
    void safeFileName();
    void safeFileNameFitsTheFileSystem_data();
    void safeFileNameFitsTheFileSystem();
    void savesUnderTheProposedNameOfALongName_data();
    void savesUnderTheProposedNameOfALongName();
};

void TestAttachmentFileNames::safeFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << u"report.pdf"_qs << u"report.pdf"_qs;
    // Only the last path component is kept, and its leading dot is dropped, so this name can
    // neither climb out of the chosen folder nor become a hidden file.
    QTest::newRow("path-climbs") << u"../../.bashrc"_qs << u"bashrc"_qs;
    QTest::newRow("absolute") << u"/etc/passwd"_qs << u"passwd"_qs;
    // Backslashes count as separators as well as slashes, so only "doc.txt" survives.
    QTest::newRow("windows-path") << u"C:\\Users\\x\\doc.txt"_qs << u"doc.txt"_qs;
    // The bell and the override character are removed, not replaced, so the letters on each side
    // close up.
    QTest::newRow("control-characters") << u"a\u0007b\u202Ec.exe"_qs << u"abc.exe"_qs;
    // When nothing usable is left, the fallback name is "attachment". That happens for a name of
    // dots only, for an empty name, and for a name whose last component is empty because it ends
    // in a separator.
    QTest::newRow("only-dots") << u".."_qs << u"attachment"_qs;
    QTest::newRow("empty") << QString() << u"attachment"_qs;
    QTest::newRow("ends-in-slash") << u"folder/"_qs << u"attachment"_qs;
    // Non-ASCII letters that fit the limit pass through unchanged.
    QTest::newRow("unicode-kept") << u"naïve 日本.txt"_qs << u"naïve 日本.txt"_qs;
}

void TestAttachmentFileNames::safeFileName()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(ReadableView::safeFileName(name), expected);
}

// A name longer than the file system takes is cut on whole characters to at most
// MaxFileNameBytes, keeping its extension.
void TestAttachmentFileNames::safeFileNameFitsTheFileSystem_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    const qsizetype limit = ReadableView::MaxFileNameBytes;
    // The check sits in the data function so that a changed limit fails here once, rather than
    // making every hand-counted row below fail with a misleading difference.
    QCOMPARE(limit, 240); // the rows below are counted for it
    const QString grin = u"😀"_qs;                                  // 4 bytes, a surrogate pair
    const QString flag = u"🇫🇮"_qs;                                  // 8 bytes, two regional indicators
    const QString family = u"👨\u200D👩\u200D👧"_qs;               // 18 bytes, joined by ZWJ
    const QString accent = u"é"_qs;                                  // 2 bytes
    const QString japanese = u"日本語"_qs;                           // 9 bytes
    const QString stacked = u"a"_qs + QString(300, QChar(0x0301));  // one character of 601 bytes

    // These rows test the exact boundary: a name of 240 bytes is kept, and one of 241 bytes loses
    // one character.
    QTest::newRow("ascii-at-limit") << Ascii(240) << Ascii(240);
    QTest::newRow("ascii-one-over") << Ascii(241) << Ascii(240);
    QTest::newRow("ascii-5000") << Ascii(5000) << Ascii(240);
    // 236 + 4 = 240 bytes fits as it is. In the next row, 237 + 4 = 241, so one 'a' comes off the
    // stem while ".pdf" is kept whole.
    QTest::newRow("extension-at-limit") << Ascii(236) + u".pdf"_qs << Ascii(236) + u".pdf"_qs;
    QTest::newRow("extension-kept") << Ascii(237) + u".pdf"_qs << Ascii(236) + u".pdf"_qs;
    // Only the last suffix counts as the extension. ".tar" is cut away with the stem, leaving 237
    // + ".gz" = 240 bytes.
    QTest::newRow("long-extension-kept") << Ascii(1000) + u".tar.gz"_qs << Ascii(237) + u".gz"_qs;
    // A 100-character suffix is not kept as an extension. The name is cut from its end like any
    // other: 200 + 1 + 39 = 240.
    QTest::newRow("no-extension-when-long") << Ascii(200) + u"."_qs + QString(100, u'b')
                                            << Ascii(200) + u"."_qs + QString(39, u'b');
    QTest::newRow("trailing-dot") << Ascii(300) + u"."_qs << Ascii(240);
    // The leading dots are stripped before the cut, so the stem gets all of 240 − 4 = 236 bytes in
    // front of ".txt".
    QTest::newRow("leading-dots-cut") << u".."_qs + Ascii(300) + u".txt"_qs << Ascii(236) + u".txt"_qs;
    // The stem budget is 236 bytes, which ends at 235 a's plus one space. That trailing space is
    // trimmed, so the result is only 239 bytes.
    QTest::newRow("space-before-cut") << Ascii(235) + u"  b"_qs + Ascii(50) + u".pdf"_qs
                                      << Ascii(235) + u".pdf"_qs;
    // Each é is 2 bytes, so 120 of them make exactly 240 bytes.
    QTest::newRow("accents-at-limit") << Repeated(accent, 120) << Repeated(accent, 120);
    QTest::newRow("accents-150") << Repeated(accent, 150) << Repeated(accent, 120);
    // 1 + 119 × 2 = 239 bytes. A 120th é would reach 241, and the cut never keeps half of its two
    // bytes.
    QTest::newRow("accents-odd") << u"a"_qs + Repeated(accent, 150) << u"a"_qs + Repeated(accent, 119);
    // Each e with its combining accent is 3 bytes and counts as one character: 80 × 3 = 240. An
    // accent is never parted from its e.
    QTest::newRow("decomposed-accents") << Repeated(u"e\u0301"_qs, 100) << Repeated(u"e\u0301"_qs, 80);
    // 26 × 9 = 234 bytes, and "日本" adds 6 more to reach 240. The cut lands inside a repeat, but on
    // a character boundary.
    QTest::newRow("japanese-40") << Repeated(japanese, 40) << Repeated(japanese, 26) + u"日本"_qs;
    // With ".pdf" the stem budget is 236 bytes. 234 + 3 for "日" would be 237, so the stem stops
    // after the 26 whole repeats.
    QTest::newRow("japanese-pdf") << Repeated(japanese, 40) + u".pdf"_qs << Repeated(japanese, 26) + u".pdf"_qs;
    // 60 × 4 = 240 bytes. In the next row, 1 + 59 × 4 = 237, because a 60th emoji would make 241;
    // a surrogate pair is never split.
    QTest::newRow("emoji") << Repeated(grin, 100) << Repeated(grin, 60);
    QTest::newRow("emoji-odd") << u"a"_qs + Repeated(grin, 100) << u"a"_qs + Repeated(grin, 59);
    // The stem budget is 236 bytes: 2 + 58 × 4 = 234, and a 59th emoji would bring it to 238.
    QTest::newRow("emoji-extension") << u"ab"_qs + Repeated(grin, 100) + u".png"_qs
                                     << u"ab"_qs + Repeated(grin, 58) + u".png"_qs;
    // A flag is kept as one 8-byte unit: 1 + 29 × 8 = 233. Cutting by single indicators would have
    // fitted half of a 30th flag into the 240 bytes.
    QTest::newRow("flags") << u"a"_qs + Repeated(flag, 40) << u"a"_qs + Repeated(flag, 29);
    // 13 × 18 = 234 bytes; a 14th family would make 252. The family is not split at its joiners.
    QTest::newRow("zwj-family") << Repeated(family, 20) << Repeated(family, 13);
    QTest::newRow("zwj-family-short") << family + u".jpg"_qs << family + u".jpg"_qs;
    // The only character is 601 bytes and cannot be cut on a whole-character boundary. The name
    // falls back to "attachment", keeping ".pdf" in the next row.
    QTest::newRow("one-huge-character") << stacked << u"attachment"_qs;
    QTest::newRow("one-huge-character-pdf") << stacked + u".pdf"_qs << u"attachment.pdf"_qs;
    // Unpaired surrogates are removed outright, which keeps the result valid UTF-16.
    QTest::newRow("lone-surrogates-dropped") << u"a"_qs + QChar(0xD83D) + u"b"_qs + QChar(0xDE00) + u".txt"_qs
                                             << u"ab.txt"_qs;
    // The override character is removed before measuring, so "ab" plus 238 a's fills the 240
    // bytes.
    QTest::newRow("bidi-override-dropped") << u"a\u202Eb"_qs + Ascii(300) << u"ab"_qs + Ascii(238);
}

void TestAttachmentFileNames::safeFileNameFitsTheFileSystem()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    const QString proposed = ReadableView::safeFileName(name);
    // These checks hold for every row, whatever its expected value. QFile::encodeName gives the
    // bytes the file system receives, and on failure the message shows the actual byte count.
    QVERIFY2(QFile::encodeName(proposed).size() <= ReadableView::MaxFileNameBytes,
             QByteArray::number(QFile::encodeName(proposed).size()).constData());
    QVERIFY(proposed.isValidUtf16());
    // A lone surrogate would not survive the UTF-8 round trip, so this catches one even if
    // isValidUtf16 were passed.
    QCOMPARE(QString::fromUtf8(proposed.toUtf8()), proposed);
    QVERIFY(!proposed.startsWith(u'.'));
    QCOMPARE(proposed, expected);
}

// The proposed name of a name the file system refuses can be saved under, and saved over.
void TestAttachmentFileNames::savesUnderTheProposedNameOfALongName_data()
{
    QTest::addColumn<QString>("name");

    // As given, each name is too long: 5004, 300, 364 and 401 bytes. Each is proposed back at 240
    // bytes or less.
    QTest::newRow("ascii") << Ascii(5000) + u".pdf"_qs;
    QTest::newRow("accents") << Repeated(u"é"_qs, 150);
    QTest::newRow("japanese") << Repeated(u"日本語"_qs, 40) + u".txt"_qs;
    QTest::newRow("emoji") << u"a"_qs + Repeated(u"😀"_qs, 100);
}

void TestAttachmentFileNames::savesUnderTheProposedNameOfALongName()
{
    QFETCH(QString, name);
    ReadableView view;
    view.setMessage(vellmo::ReadableMessage::fromSource(OneAttachmentMessage()));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString error;
    // As given, the name is too long to be written.
    QVERIFY(!view.saveAttachment(0, dir.filePath(name), &error));

    const QString proposed = ReadableView::safeFileName(name);
    const QString path = dir.filePath(proposed);
    QVERIFY2(view.saveAttachment(0, path, &error), qPrintable(error));
    // Saving again to the same path must overwrite the first file and not fail because the file
    // already exists.
    QVERIFY2(view.saveAttachment(0, path, &error), qPrintable(error)); // over the first
    // Hidden entries are included and . and .. are excluded, so this proves no temporary or
    // partial file is left next to the saved one.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{proposed});
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The saved content is the attachment body without the line break that comes before the
    // closing boundary.
    QCOMPARE(saved.readAll(), QByteArray("abc"));
}

VELLMO_TEST_CLASS(TestAttachmentFileNames);
#include "readerwindow_filenames.moc"
