// The readable form of a message in a window: the summary rows, the text, the attachment list
// and saving an attachment byte for byte to the file chosen, never anywhere else.
#include "mime/ReadableMessage.h"
#include "TestClasses.h"
#include "textview/PlainTextView.h"
#include "ui/reader/ReadableView.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QTest>

namespace {

QByteArray BinaryBytes()
{
    QByteArray bytes;
    for (int i = 0; i < 3000; ++i)
        bytes += static_cast<char>((i * 7) & 0xFF);
    return bytes;
}

QByteArray MixedMessage(const QByteArray &binary)
{
    QByteArray source = "From: =?KOI8-R?B?8NLJ18XU?= <p@example.org>\n"
                        "To: Bob <bob@example.org>\n"
                        "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=\n"
                        "Date: Mon, 6 Jan 2025 09:15:00 +0100\n"
                        "MIME-Version: 1.0\n"
                        "Content-Type: multipart/mixed; boundary=\"b\"\n\n"
                        "--b\nContent-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: quoted-printable\n\n"
                        "Hallo S=C3=BC=C3=9Fe,\nzweite Zeile\n"
                        "--b\nContent-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n"
                        "Content-Disposition: attachment; filename=\"../../.profile\"\n\n" +
                        binary.toBase64() +
                        "\n--b--\n";
    source.replace("\n", "\r\n");
    return source;
}

// A text on top, then `depth` multiparts each holding the next, with a text at the bottom.
QByteArray NestedMessage(int depth)
{
    QByteArray inner = "Content-Type: text/plain\n\nat the bottom\n";
    for (int level = depth; level > 0; --level) {
        const QByteArray boundary = "n" + QByteArray::number(level);
        inner = "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\n\n--" + boundary + "\n" + inner +
                "--" + boundary + "--\n";
    }
    QByteArray source = "From: a@example.org\nSubject: nested\nMIME-Version: 1.0\n"
                        "Content-Type: multipart/mixed; boundary=\"top\"\n\n"
                        "--top\nContent-Type: text/plain\n\non top\n"
                        "--top\n" +
                        inner + "--top--\n";
    source.replace("\n", "\r\n");
    return source;
}

QString Repeated(const QString &text, int times)
{
    return text.repeated(times);
}

QString Ascii(int count)
{
    return QString(count, u'a');
}

QLabel *Value(ReadableView &view, const char *name)
{
    return view.findChild<QLabel *>(QLatin1String(name));
}

} // namespace

class TestReadableView : public QObject {
    Q_OBJECT

private slots:
    void showsSummaryTextAndAttachments();
    void summaryValueIsReadWithItsField_data();
    void summaryValueIsReadWithItsField();
    void notesPartsNestedTooDeeply_data();
    void notesPartsNestedTooDeeply();
    void savesAttachmentByteForByte();
    void savingIntoAMissingFolderFails();
    void failedSaveSaysSoInPlainText();
    void safeFileName_data();
    void safeFileName();
    void safeFileNameFitsTheFileSystem_data();
    void safeFileNameFitsTheFileSystem();
    void savesUnderTheProposedNameOfALongName_data();
    void savesUnderTheProposedNameOfALongName();
};

void TestReadableView::showsSummaryTextAndAttachments()
{
    const QByteArray binary = BinaryBytes();
    ReadableView view;
    view.setMessage(vellmo::ReadableMessage::fromSource(MixedMessage(binary)));
    view.resize(600, 400);
    view.show();

    QCOMPARE(Value(view, "fromValue")->text(), u"Привет <p@example.org>"_qs);
    QCOMPARE(Value(view, "subjectValue")->text(), u"Grüße"_qs);
    QVERIFY(!Value(view, "dateValue")->text().isEmpty());
    // No Cc in the message: no Cc row.
    QVERIFY(Value(view, "ccValue")->isHidden());
    QVERIFY(!Value(view, "toValue")->isHidden());

    QCOMPARE(view.textView()->toPlainText(), u"Hallo Süße,\nzweite Zeile"_qs);
    QCOMPARE(view.textView()->accessibleName(), u"Message text"_qs);

    QTreeWidget *list = view.attachmentList();
    QVERIFY(list->isVisible());
    QCOMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(list->topLevelItem(0)->text(0), u"../../.profile"_qs);
    QCOMPARE(list->topLevelItem(0)->text(1), u"application/octet-stream"_qs);
    QCOMPARE(list->topLevelItem(0)->text(2), u"2.9 KB"_qs);
    auto *save = view.findChild<QPushButton *>(QStringLiteral("saveAttachmentButton"));
    QVERIFY(save->isEnabled());
    QCOMPARE(save->accessibleName(), save->text());

    // A message without attachments hides the list.
    view.setMessage(vellmo::ReadableMessage::fromSource("Subject: x\r\n\r\nonly text"));
    QVERIFY(!list->isVisible());
    QCOMPARE(view.textView()->toPlainText(), u"only text"_qs);
    QVERIFY(Value(view, "fromValue")->isHidden());
}

// A screen reader reads each value of the summary with the name of its field: the value as
// the value label's name, the field by the caption that labels it.
void TestReadableView::summaryValueIsReadWithItsField_data()
{
    QTest::addColumn<QString>("valueName");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("value");

    QTest::newRow("from") << u"fromValue"_qs << u"From:"_qs << u"Привет <p@example.org>"_qs;
    QTest::newRow("to") << u"toValue"_qs << u"To:"_qs << u"Bob <bob@example.org>"_qs;
    QTest::newRow("cc") << u"ccValue"_qs << u"Cc:"_qs << u"Carol <carol@example.org>"_qs;
    // Read as it shows: no markup, no ampersand taken for a shortcut.
    QTest::newRow("subject") << u"subjectValue"_qs << u"Subject:"_qs << u"Q&A <b>Grüße</b>"_qs;
    QTest::newRow("date") << u"dateValue"_qs << u"Date:"_qs << QString(); // in the locale's words
}

void TestReadableView::summaryValueIsReadWithItsField()
{
    QFETCH(QString, valueName);
    QFETCH(QString, caption);
    QFETCH(QString, value);
    QByteArray source = MixedMessage("abc");
    source.replace("To: Bob", "Cc: Carol <carol@example.org>\r\nTo: Bob");
    source.replace("Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=", "Subject: Q&A <b>=?UTF-8?Q?Gr=C3=BC=C3=9Fe?=</b>");
    ReadableView view;
    view.setMessage(vellmo::ReadableMessage::fromSource(source));
    view.resize(600, 400);
    view.show();

    auto *label = view.findChild<QLabel *>(valueName);
    QVERIFY(label);
    QVERIFY(label->isVisible());
    if (value.isEmpty())
        value = label->text();
    QVERIFY(!value.isEmpty());
    QCOMPARE(label->text(), value);

    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(label);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), value);
    QVERIFY(!accessible->state().invisible);
    QStringList labels;
    QAccessibleInterface *captionLabel = nullptr;
    for (const auto &[other, relation] : accessible->relations(QAccessible::Label)) {
        if (!other->state().invisible) {
            labels << other->text(QAccessible::Name);
            captionLabel = other;
        }
    }
    QCOMPARE(labels, QStringList{caption});
    // And the other way round: the caption says what it labels.
    bool labelsTheValue = false;
    for (const auto &[other, relation] : captionLabel->relations(QAccessible::Labelled))
        labelsTheValue = labelsTheValue || other->object() == label;
    QVERIFY(labelsTheValue);
}

// Parts nested deeper than are walked are not shown: a note says so, and that the Source tab
// has the whole message. Messages that are whole have no note.
void TestReadableView::notesPartsNestedTooDeeply_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<bool>("noted");

    QTest::newRow("nested-70") << NestedMessage(70) << true;
    QTest::newRow("nested-10") << NestedMessage(10) << false;
    QTest::newRow("plain") << QByteArray("Subject: x\r\n\r\nonly text") << false;
    QTest::newRow("mixed") << MixedMessage("abc") << false;
}

void TestReadableView::notesPartsNestedTooDeeply()
{
    QFETCH(QByteArray, source);
    QFETCH(bool, noted);
    ReadableView view;
    view.resize(600, 400);
    view.show();
    auto *note = view.findChild<QLabel *>(QStringLiteral("hiddenPartsNote"));
    QVERIFY(note);
    const QString said = u"Some parts of this message are nested too deeply to show here; "
                         u"the Source tab has the whole message."_qs;

    view.setMessage(vellmo::ReadableMessage::fromSource(source));
    QCOMPARE(view.message().truncatedNesting, noted);
    QCOMPARE(note->isVisible(), noted);
    QCOMPARE(note->text(), said);
    QCOMPARE(note->textFormat(), Qt::PlainText);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(note);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), said);
    QCOMPARE(accessible->state().invisible, !noted);
    if (noted)
        QVERIFY(view.textView()->toPlainText().startsWith(u"on top"_qs));

    // The next message, or the note of one on its way, has its own say.
    view.setMessage(vellmo::ReadableMessage::fromSource(noted ? MixedMessage("abc") : NestedMessage(70)));
    QCOMPARE(note->isVisible(), !noted);
    view.showNote(u"Receiving..."_qs);
    QVERIFY(!note->isVisible());
}

void TestReadableView::savesAttachmentByteForByte()
{
    const QByteArray binary = BinaryBytes();
    ReadableView view;
    view.setMessage(vellmo::ReadableMessage::fromSource(MixedMessage(binary)));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(ReadableView::safeFileName(view.message().attachments[0].name));
    QCOMPARE(QFileInfo(path).dir().absolutePath(), QDir(dir.path()).absolutePath());
    QVERIFY(view.saveAttachment(0, path));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), binary);
    // Nothing else was written.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{u"profile"_qs});
}

void TestReadableView::savingIntoAMissingFolderFails()
{
    ReadableView view;
    view.setMessage(vellmo::ReadableMessage::fromSource(MixedMessage("abc")));
    QTemporaryDir dir;
    QString error;
    QVERIFY(!view.saveAttachment(0, dir.filePath(u"missing/file.bin"_qs), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!view.saveAttachment(5, dir.filePath(u"file.bin"_qs)));
    QVERIFY(!QFile::exists(dir.filePath(u"file.bin"_qs)));
}

// The failure names the path, which holds the attachment's name as the message gave it:
// shown as plain text, never as markup.
void TestReadableView::failedSaveSaysSoInPlainText()
{
    ReadableView view;
    view.setMessage(vellmo::ReadableMessage::fromSource(MixedMessage("abc")));
    QTemporaryDir dir;
    const QString path = dir.filePath(u"missing/<b>invoice</b><a href=\"x\">.pdf</a>"_qs);
    QString title;
    QString text;
    bool plain = true;
    QTimer::singleShot(0, &view, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        title = box->windowTitle();
        text = box->text();
        for (const QLabel *label : box->findChildren<QLabel *>()) {
            if (!label->text().isEmpty() && label->textFormat() != Qt::PlainText)
                plain = false;
        }
        box->accept();
    });
    view.saveAttachmentReporting(0, path);
    QCOMPARE(title, u"Save Attachment"_qs);
    QVERIFY(text.contains(path));
    QVERIFY(plain);
}

void TestReadableView::safeFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << u"report.pdf"_qs << u"report.pdf"_qs;
    QTest::newRow("path-climbs") << u"../../.bashrc"_qs << u"bashrc"_qs;
    QTest::newRow("absolute") << u"/etc/passwd"_qs << u"passwd"_qs;
    QTest::newRow("windows-path") << u"C:\\Users\\x\\doc.txt"_qs << u"doc.txt"_qs;
    QTest::newRow("control-characters") << u"a\u0007b\u202Ec.exe"_qs << u"abc.exe"_qs;
    QTest::newRow("only-dots") << u".."_qs << u"attachment"_qs;
    QTest::newRow("empty") << QString() << u"attachment"_qs;
    QTest::newRow("ends-in-slash") << u"folder/"_qs << u"attachment"_qs;
    QTest::newRow("unicode-kept") << u"naïve 日本.txt"_qs << u"naïve 日本.txt"_qs;
}

void TestReadableView::safeFileName()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(ReadableView::safeFileName(name), expected);
}

// A name longer than the file system takes is cut on whole characters to at most
// MaxFileNameBytes, keeping its extension.
void TestReadableView::safeFileNameFitsTheFileSystem_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    const qsizetype limit = ReadableView::MaxFileNameBytes;
    QCOMPARE(limit, 240); // the rows below are counted for it
    const QString grin = u"😀"_qs;                                  // 4 bytes, a surrogate pair
    const QString flag = u"🇫🇮"_qs;                                  // 8 bytes, two regional indicators
    const QString family = u"👨\u200D👩\u200D👧"_qs;               // 18 bytes, joined by ZWJ
    const QString accent = u"é"_qs;                                  // 2 bytes
    const QString japanese = u"日本語"_qs;                           // 9 bytes
    const QString stacked = u"a"_qs + QString(300, QChar(0x0301));  // one character of 601 bytes

    QTest::newRow("ascii-at-limit") << Ascii(240) << Ascii(240);
    QTest::newRow("ascii-one-over") << Ascii(241) << Ascii(240);
    QTest::newRow("ascii-5000") << Ascii(5000) << Ascii(240);
    QTest::newRow("extension-at-limit") << Ascii(236) + u".pdf"_qs << Ascii(236) + u".pdf"_qs;
    QTest::newRow("extension-kept") << Ascii(237) + u".pdf"_qs << Ascii(236) + u".pdf"_qs;
    QTest::newRow("long-extension-kept") << Ascii(1000) + u".tar.gz"_qs << Ascii(237) + u".gz"_qs;
    QTest::newRow("no-extension-when-long") << Ascii(200) + u"."_qs + QString(100, u'b')
                                            << Ascii(200) + u"."_qs + QString(39, u'b');
    QTest::newRow("trailing-dot") << Ascii(300) + u"."_qs << Ascii(240);
    QTest::newRow("leading-dots-cut") << u".."_qs + Ascii(300) + u".txt"_qs << Ascii(236) + u".txt"_qs;
    QTest::newRow("space-before-cut") << Ascii(235) + u"  b"_qs + Ascii(50) + u".pdf"_qs
                                      << Ascii(235) + u".pdf"_qs;
    QTest::newRow("accents-at-limit") << Repeated(accent, 120) << Repeated(accent, 120);
    QTest::newRow("accents-150") << Repeated(accent, 150) << Repeated(accent, 120);
    QTest::newRow("accents-odd") << u"a"_qs + Repeated(accent, 150) << u"a"_qs + Repeated(accent, 119);
    QTest::newRow("decomposed-accents") << Repeated(u"e\u0301"_qs, 100) << Repeated(u"e\u0301"_qs, 80);
    QTest::newRow("japanese-40") << Repeated(japanese, 40) << Repeated(japanese, 26) + u"日本"_qs;
    QTest::newRow("japanese-pdf") << Repeated(japanese, 40) + u".pdf"_qs << Repeated(japanese, 26) + u".pdf"_qs;
    QTest::newRow("emoji") << Repeated(grin, 100) << Repeated(grin, 60);
    QTest::newRow("emoji-odd") << u"a"_qs + Repeated(grin, 100) << u"a"_qs + Repeated(grin, 59);
    QTest::newRow("emoji-extension") << u"ab"_qs + Repeated(grin, 100) + u".png"_qs
                                     << u"ab"_qs + Repeated(grin, 58) + u".png"_qs;
    QTest::newRow("flags") << u"a"_qs + Repeated(flag, 40) << u"a"_qs + Repeated(flag, 29);
    QTest::newRow("zwj-family") << Repeated(family, 20) << Repeated(family, 13);
    QTest::newRow("zwj-family-short") << family + u".jpg"_qs << family + u".jpg"_qs;
    QTest::newRow("one-huge-character") << stacked << u"attachment"_qs;
    QTest::newRow("one-huge-character-pdf") << stacked + u".pdf"_qs << u"attachment.pdf"_qs;
    QTest::newRow("lone-surrogates-dropped") << u"a"_qs + QChar(0xD83D) + u"b"_qs + QChar(0xDE00) + u".txt"_qs
                                             << u"ab.txt"_qs;
    QTest::newRow("bidi-override-dropped") << u"a\u202Eb"_qs + Ascii(300) << u"ab"_qs + Ascii(238);
}

void TestReadableView::safeFileNameFitsTheFileSystem()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    const QString proposed = ReadableView::safeFileName(name);
    QVERIFY2(QFile::encodeName(proposed).size() <= ReadableView::MaxFileNameBytes,
             QByteArray::number(QFile::encodeName(proposed).size()).constData());
    QVERIFY(proposed.isValidUtf16());
    QCOMPARE(QString::fromUtf8(proposed.toUtf8()), proposed);
    QVERIFY(!proposed.startsWith(u'.'));
    QCOMPARE(proposed, expected);
}

// The proposed name of a name the file system refuses can be saved under, and saved over.
void TestReadableView::savesUnderTheProposedNameOfALongName_data()
{
    QTest::addColumn<QString>("name");

    QTest::newRow("ascii") << Ascii(5000) + u".pdf"_qs;
    QTest::newRow("accents") << Repeated(u"é"_qs, 150);
    QTest::newRow("japanese") << Repeated(u"日本語"_qs, 40) + u".txt"_qs;
    QTest::newRow("emoji") << u"a"_qs + Repeated(u"😀"_qs, 100);
}

void TestReadableView::savesUnderTheProposedNameOfALongName()
{
    QFETCH(QString, name);
    ReadableView view;
    view.setMessage(vellmo::ReadableMessage::fromSource(MixedMessage("abc")));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString error;
    // As given, the name is too long to be written.
    QVERIFY(!view.saveAttachment(0, dir.filePath(name), &error));

    const QString proposed = ReadableView::safeFileName(name);
    const QString path = dir.filePath(proposed);
    QVERIFY2(view.saveAttachment(0, path, &error), qPrintable(error));
    QVERIFY2(view.saveAttachment(0, path, &error), qPrintable(error)); // over the first
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{proposed});
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArray("abc"));
}

VELLMO_TEST_CLASS(TestReadableView);
#include "readerwindow_readableview.moc"
