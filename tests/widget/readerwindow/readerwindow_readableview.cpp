// The readable form of a message in a window: the summary rows, the text, the attachment list
// and saving an attachment byte for byte to the file chosen, never anywhere else.
#include "mime/ReadableMessage.h"
#include "TestClasses.h"
#include "textview/PlainTextView.h"
#include "ui/reader/ReadableView.h"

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

QLabel *Value(ReadableView &view, const char *name)
{
    return view.findChild<QLabel *>(QLatin1String(name));
}

} // namespace

class TestReadableView : public QObject {
    Q_OBJECT

private slots:
    void showsSummaryTextAndAttachments();
    void savesAttachmentByteForByte();
    void savingIntoAMissingFolderFails();
    void failedSaveSaysSoInPlainText();
    void safeFileName_data();
    void safeFileName();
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
    QCOMPARE(Value(view, "subjectValue")->accessibleName(), u"Subject"_qs);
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

VELLMO_TEST_CLASS(TestReadableView);
#include "readerwindow_readableview.moc"
