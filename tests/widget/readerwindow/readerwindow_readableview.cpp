// The readable form of a message in a window: the summary rows as a screen reader reads them,
// the text, the note of parts nested too deeply to show, the attachment list and saving an
// attachment byte for byte to the file chosen, never anywhere else.
#include "mime/ReadableMessage.h"
#include "TestClasses.h"
#include "textview/PlainTextView.h"
#include "ui/reader/ReadableView.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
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

    QTreeView *list = view.attachmentList();
    const QAbstractItemModel *rows = list->model();
    QVERIFY(list->isVisible());
    QCOMPARE(rows->rowCount(), 1);
    QCOMPARE(rows->index(0, 0).data().toString(), u"../../.profile"_qs);
    QCOMPARE(rows->index(0, 1).data().toString(), u"application/octet-stream"_qs);
    QCOMPARE(rows->index(0, 2).data().toString(), u"2.9 KB"_qs);
    QCOMPARE(rows->index(0, 2).data(Qt::ToolTipRole).toString(), QLocale().toString(3000) + u" bytes"_qs);
    QCOMPARE(rows->headerData(0, Qt::Horizontal).toString(), u"Attachment"_qs);
    QCOMPARE(list->currentIndex().row(), 0);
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

VELLMO_TEST_CLASS(TestReadableView);
#include "readerwindow_readableview.moc"
