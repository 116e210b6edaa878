// Save Message As in a reader window, driven through the main window and the tool button's
// name: the message written exactly as received once it is whole, and a file that cannot be
// written said in a plain error box and left as it was.
#include "ReaderWindowTests.h"
#include "TestClasses.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace vellmo::test;
using namespace vellmo::test::readerwindow;

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Saves the reader's message through its button, answering the file dialog with `path`; the
// name the dialog proposed goes to `proposed`.
void saveThroughDialog(Mailbox &box, ReaderWindow *reader, const QString &path, QString *proposed)
{
    box.answer([path, proposed](QDialog *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        if (!files) {
            dialog->reject();
            return;
        }
        *proposed = QFileInfo(files->selectedFiles().value(0)).fileName();
        files->selectFile(path);
        dialog->accept();
    });
    tool(reader, QStringLiteral("Save Message As..."))->click();
}

} // namespace

class TestReaderWindowSave : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void saveWritesTheExactBytes_data();
    void saveWritesTheExactBytes();
    void saveOnlyOnceTheWholeMessageArrived();
    void failedSaveLeavesNoFile_data();
    void failedSaveLeavesNoFile();
};

void TestReaderWindowSave::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestReaderWindowSave::saveWritesTheExactBytes_data()
{
    // What the server sends (dot-stuffed) and what the message is.
    QTest::addColumn<QByteArrayList>("sent");
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("plain-text") << QByteArrayList{"Subject: Plain", "", "..dotted line", "\tlast"}
                                << QByteArray("Subject: Plain\r\n\r\n.dotted line\r\n\tlast\r\n") << "Plain.eml";
    QTest::newRow("eight-bit") << QByteArrayList{"Subject: caf\xC3\xA9/menu", "", "..", "caf\xE9 \x01", ""}
                               << QByteArray("Subject: caf\xC3\xA9/menu\r\n\r\n.\r\ncaf\xE9 \x01\r\n\r\n")
                               << QStringLiteral("menu.eml");
    QTest::newRow("no-subject") << QByteArrayList{"From: a@example.org", "", "x"}
                                << QByteArray("From: a@example.org\r\n\r\nx\r\n") << "message.eml";
}

// Save Message As writes the message as it came, line for line with CR LF, the dots the
// server doubled undone, 8-bit bytes as they are; the file dialog proposes the subject.
void TestReaderWindowSave::saveWritesTheExactBytes()
{
    QFETCH(QByteArrayList, sent);
    QFETCH(QByteArray, saved);
    QFETCH(QString, proposed);
    Mailbox box;
    ReaderWindow *reader = readWhole(box, 0, sent);
    QVERIFY(QTest::qWaitFor([reader] { return reader->isRead(); }));
    QVERIFY(enabled(reader, QStringLiteral("Save Message As...")));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("saved.eml"));
    QString shownName;
    saveThroughDialog(box, reader, path, &shownName);
    QVERIFY(box.dialog().seen);
    QCOMPARE(shownName, proposed);
    QCOMPARE(fileBytes(path), saved);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"saved.eml"});
    // Ctrl+S does the same, and replaces the file.
    QVERIFY(QFile::remove(path));
    box.answer([path](QDialog *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        files->selectFile(path);
        dialog->accept();
    });
    QVERIFY(press(reader, Qt::Key_S, Qt::ControlModifier));
    QCOMPARE(fileBytes(path), saved);
}

// A message still arriving, or cut short, is not whole: it cannot be saved.
void TestReaderWindowSave::saveOnlyOnceTheWholeMessageArrived()
{
    Mailbox box;
    ReaderWindow *reader = box.read(0);
    box.sent();
    box.server("+OK");
    box.server("Subject: part");
    QVERIFY(!enabled(reader, QStringLiteral("Save Message As...")));
    box.net.closeByServer();
    QVERIFY(!reader->isReceiving());
    QVERIFY(!reader->isComplete());
    QVERIFY(!enabled(reader, QStringLiteral("Save Message As...")));
    box.answer([](QDialog *dialog) { dialog->reject(); });
    QVERIFY(press(reader, Qt::Key_S, Qt::ControlModifier));
    QVERIFY(!box.dialog().seen);
}

void TestReaderWindowSave::failedSaveLeavesNoFile_data()
{
    QTest::addColumn<QString>("target"); // within the temporary folder
    QTest::newRow("missing-folder") << "missing/saved.eml";
    QTest::newRow("a-folder-there") << "folder";
}

// A file that cannot be written is said in a plain error box, and leaves nothing behind: no
// part of the message, no temporary file.
void TestReaderWindowSave::failedSaveLeavesNoFile()
{
    QFETCH(QString, target);
    Mailbox box;
    ReaderWindow *reader = readWhole(box, 0, {"Subject: <b>bold</b>", "", "text"});
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("folder")));
    const QString path = folder.filePath(target);
    box.answerButton(QMessageBox::Ok);
    reader->saveMessageTo(path);
    QVERIFY(box.dialog().seen);
    QCOMPARE(box.dialog().className, QStringLiteral("QMessageBox"));
    QVERIFY(box.dialog().plainText);
    QVERIFY(box.dialog().text.contains(path));
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"folder"});
    QCOMPARE(QDir(folder.filePath(QStringLiteral("folder"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{});
    QString error;
    QVERIFY(!reader->saveMessage(path, &error));
    QVERIFY(!error.isEmpty());
}

VELLMO_TEST_CLASS(TestReaderWindowSave);

#include "readerwindow_save.moc"
