// The sample mailbox of scripts/demo on a real Dovecot, listed with "Get Headers" and read
// through reader windows: encoded senders and subjects shown with their real characters,
// dates in local time, and every message shown exactly as stored, line for line.
#include "DemoLibrary.h"
#include "Dovecot.h"
#include "E2eWindow.h"
#include "text/DisplayText.h"
#include "textview/PlainTextView.h"
#include "ui/reader/ReadableView.h"
#include "ui/reader/ReaderWindow.h"

#include <QDate>
#include <QLabel>
#include <QTreeView>
#include <QDir>
#include <QLocale>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTime>
#include "LocaleTexts.h"

#include <QTest>

#include <ctime>

using vellmo::test::Dovecot;
using vellmo::test::E2eWindow;
using vellmo::test::RunDemoLibrary;
using vellmo::test::kServerWaitMs;

namespace {

// A user of the test's own, so that the mailbox SetMailbox fills here is not the mailbox of
// another test's user on the Dovecot opened with OpenShared.
const std::string kUser = "e2e-read-demo";
const std::string kPassword = "Read-pw-6";

// A message of our own after the 29 of the demo: a body in ISO 8859-1 beside UTF-8 lines,
// blanks at line ends, and the lines that POP3 dot-stuffing must give back unchanged.
const std::string kLatin1Message = "From: Latin One <latin1@example.org>\n"
                                   "Subject: latin-1 body\n"
                                   "Date: Thu, 30 Jan 2025 12:00:00 +0100\n"
                                   "Content-Type: text/plain; charset=ISO-8859-1\n"
                                   "\n"
                                   "Gr\xFC\xDF" "e aus K\xF6ln, sch\xF6ne Gr\xFC\xDF" "e.\n"
                                   "Gr\xC3\xBC\xC3\x9F" "e in UTF-8.\n"
                                   "trailing blanks   \n"
                                   "\ttab first\n"
                                   " .\n"
                                   ".\n"
                                   "..\n"
                                   ".leading dot\n"
                                   "\n"
                                   "last line\n";

// What a reader window shows for a stored message: its lines, each shown as UTF-8 when it
// is valid UTF-8 and one character per byte otherwise.
QStringList ShownLines(const std::string &message)
{
    // The final newline is dropped before splitting, so the list ends at the last line and not at
    // an empty string: "a\nb\n" gives {"a", "b"}, while without the chop it would give {"a", "b",
    // ""}.
    QByteArray bytes = QByteArray::fromStdString(message);
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    QStringList lines;
    for (QByteArray line : bytes.split('\n')) {
        // Dropping a CR keeps lines stored with CRLF endings equal to the lines the view shows.
        if (line.endsWith('\r'))
            line.chop(1);
        // A fresh stateless decoder is made for each line, so hasError below tells only about this
        // line and a bad byte on one line never turns the next one into Latin-1.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8(line);
        // A line with a lone byte above 0x7F fails as UTF-8 and is taken one character per byte. A
        // line of valid multi-byte UTF-8 decodes to one character per sequence. kLatin1Message has
        // one line of each kind.
        lines << (utf8.hasError() ? QString::fromLatin1(line) : text);
    }
    return lines;
}


} // namespace

// Every slot after initTestCase works on the state it leaves behind: the 30 messages as Dovecot
// stores them in m_stored, and one main window in m_window that is already connected and listed
// with headers. Qt Test runs initTestCase before any other slot, so that connection is the only
// one made. The read slots then open reader windows from that same session, one fetch at a time.
class TestE2eRead : public QObject {
    Q_OBJECT

private slots:
    // The order matters: the time zone is set first, then the mailbox is built and read back, and
    // only then does the window connect, so that the Date column is parsed in Berlin time.
    void initTestCase()
    {
        // Dates are shown in local time: a fixed zone, CET (+0100) in January.
        qputenv("TZ", "Europe/Berlin");
        // tzset makes the C library read the TZ just put into the environment; without it, local
        // time could still follow the zone the process started with.
        tzset();

        QVERIFY2(m_dovecot.OpenShared(), m_dovecot.error().c_str());
        QVERIFY(m_mailDir.isValid());
        // The test stops here when RunDemoLibrary gives back a null value, because then no sample
        // messages were written to the directory.
        QVERIFY(!RunDemoLibrary({QStringLiteral("vellmo_demo_mailbox"), m_mailDir.path()}).isNull());
        // The files are sorted by name, so the message numbers 1 to 29 follow the file names, and
        // message 30 is kLatin1Message, appended after the loop.
        const QStringList names = QDir(m_mailDir.path()).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name);
        QCOMPARE(names.size(), 29);
        std::vector<std::string> messages;
        for (const QString &name : names) {
            QFile file(QDir(m_mailDir.path()).filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            messages.push_back(file.readAll().toStdString());
        }
        messages.push_back(kLatin1Message);
        QVERIFY2(m_dovecot.SetMailbox(kUser, kPassword, messages), m_dovecot.error().c_str());
        // Reading the mailbox back and comparing it with what was sent lets m_stored stand for the
        // sent messages in every later size and line check.
        QVERIFY2(m_dovecot.Messages(kUser, m_stored), m_dovecot.error().c_str());
        QCOMPARE(m_stored, messages);

        m_window = std::make_unique<E2eWindow>();
        E2eWindow &w = *m_window;
        // The box is ticked before connecting because the headers are fetched as part of the
        // connect, which the "Retrieving headers..." check below confirms.
        QTest::mouseClick(w.box("headersBox"), Qt::LeftButton); // tick "Get Headers"
        QVERIFY(w.box("headersBox")->isChecked());
        w.fill(kUser, kPassword, m_dovecot.server());
        w.click("connectButton");
        // 30 = the 29 demo messages + kLatin1Message.
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), QStringLiteral("30 messages"), kServerWaitMs);
        QVERIFY(w.logLines().contains(QStringLiteral("Retrieving headers...")));
    }

    void cleanupTestCase()
    {
        m_window.reset();
    }

    // "number" is the POP3 message number, which starts at 1. Each row picks a message with a
    // different way of writing its From or Subject header.
    void sendersAndSubjects_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("subject");

        QTest::newRow("plain") << 1 << "Alice Example <alice@example.org>" << "Welcome to the Vellmo demo mailbox";
        QTest::newRow("utf8-b") << 2 << QStringLiteral("Jürgen Müller <juergen.mueller@example.de>")
                                << QStringLiteral("Grüße aus Köln");
        // ISO 8859-1 bytes are shown one character per byte: the Latin-1 letters themselves.
        QTest::newRow("latin1-q") << 3 << QStringLiteral("François Lefèvre <francois@example.fr>")
                                  << QStringLiteral("Café crème à midi?");
        QTest::newRow("utf8-q") << 4 << "Bob <bob@example.com>" << QStringLiteral("Prüfung bestanden ✓");
        // Two encoded words split in the middle of a word, on folded lines: the fold between
        // them goes.
        QTest::newRow("two-encoded-words-folded") << 10 << QStringLiteral("Zoë Alcañiz <zoe@example.com>")
                                           << QStringLiteral("Καλημέρα από την Αθήνα");
        // "-" is what the Subject column shows for a message with no Subject line.
        QTest::newRow("no-subject-line") << 11 << "Frank <frank@example.com>" << "-";
        QTest::newRow("folded-subject-unfolded") << 13 << "Newsletter <news@example.com>"
                                                  << "Your weekly digest: 12 new articles and 3 comments";
        QTest::newRow("latin1-q-sender") << 14 << QStringLiteral("Jörg Schäfer <joerg@example.de>")
                                         << QStringLiteral("Alles Gute zum Geburtstag, Käthe!");
        QTest::newRow("lower-case-charset") << 18 << QStringLiteral("José García <jose@example.es>")
                                            << QStringLiteral("Reunión mañana");
        QTest::newRow("cjk") << 20 << "Kenji <kenji@example.jp>" << QStringLiteral("東京からの写真");
        QTest::newRow("q-escapes") << 22 << "Mallory <mallory@example.com>" << "50% off = today only!";
        QTest::newRow("koi8-r") << 28 << QStringLiteral("Пётр Иванов <petr@example.ru>")
                                << QStringLiteral("Привет из Москвы");
        QTest::newRow("iso-2022-jp") << 29 << QStringLiteral("佐藤 <sato@example.jp>") << QStringLiteral("会議の予定");
    }

    void sendersAndSubjects()
    {
        QFETCH(int, number);
        QFETCH(QString, from);
        QFETCH(QString, subject);
        const int row = number - 1;
        QVERIFY(row < m_window->list()->model()->rowCount());
        QCOMPARE(m_window->column(0)[row], QString::number(number));
        // The size column must equal Dovecot::Pop3Size of the stored text, not the length of the
        // std::string.
        QCOMPARE(m_window->column(1)[row], QString::number(Dovecot::Pop3Size(m_stored[static_cast<std::size_t>(row)])));
        QCOMPARE(m_window->column(2)[row], from);
        QCOMPARE(m_window->column(3)[row], subject);
    }

    // Each time is the header's instant in Berlin, which is +0100 in January. For example, in
    // "minus-0500" 20:30:12 here is 14:30:12 at -0500, since 20:30:12 − 6 h = 14:30:12.
    void dates_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QDate>("date"); // Berlin
        QTest::addColumn<QTime>("time");

        QTest::newRow("plus-0100") << 1 << QDate(2025, 1, 6) << QTime(9, 15, 0);
        QTest::newRow("minus-0500") << 2 << QDate(2025, 1, 7) << QTime(20, 30, 12);
        QTest::newRow("gmt-no-day-name") << 3 << QDate(2025, 1, 8) << QTime(9, 0, 0);
        QTest::newRow("pdt") << 6 << QDate(2025, 1, 11) << QTime(15, 5, 33);
        QTest::newRow("two-digit-year") << 7 << QDate(2025, 1, 12) << QTime(23, 10, 0);
        QTest::newRow("military-z") << 8 << QDate(2025, 1, 13) << QTime(7, 0, 0);
        // Here the date in Berlin falls on a different calendar day than in the message's own
        // zone; "day-before-here" below tests the opposite turn.
        QTest::newRow("next-day-here") << 11 << QDate(2025, 1, 17) << QTime(8, 59, 59);
        QTest::newRow("day-before-here") << 22 << QDate(2025, 1, 25) << QTime(20, 0, 0);
        QTest::newRow("no-seconds") << 17 << QDate(2025, 1, 21) << QTime(12, 20, 0);
    }

    void dates()
    {
        QFETCH(int, number);
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        const QLocale locale = QLocale::system();
        // The expected text is built with the system locale and the same time format helper, so
        // the check holds in any locale the test runs under.
        const QString expected = locale.toString(date, QLocale::ShortFormat) + QLatin1Char(' ') +
                                 locale.toString(time, vellmo::test::timeFormatWithoutZone(locale));
        QCOMPARE(m_window->column(4)[number - 1], expected);
    }

    void everyDateShown()
    {
        // "-" in the Date column would mean the date could not be shown; all 30 rows must have
        // one.
        const QStringList dates = m_window->column(4);
        QCOMPARE(dates.size(), 30);
        for (int i = 0; i < dates.size(); ++i)
            QVERIFY2(dates[i] != QLatin1String("-"), qPrintable(QStringLiteral("message %1").arg(i + 1)));
    }

    // The 4 MB message (number 15) gets a 120000 ms timeout; every other row waits kServerWaitMs.
    void readMessage_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("timeout");

        QTest::newRow("welcome") << 1 << kServerWaitMs;
        QTest::newRow("utf8-body") << 2 << kServerWaitMs;
        QTest::newRow("indented-tabs-and-signature-blank") << 5 << kServerWaitMs;
        QTest::newRow("lines-starting-with-dots") << 9 << kServerWaitMs;
        QTest::newRow("indented-table") << 19 << kServerWaitMs;
        QTest::newRow("indented-verses-blank-only-line") << 23 << kServerWaitMs;
        QTest::newRow("latin1-body-trailing-blanks-dot-lines") << 30 << kServerWaitMs;
        QTest::newRow("multipart") << 26 << kServerWaitMs;
        QTest::newRow("four-megabyte-log") << 15 << 120000;
    }

    void readMessage()
    {
        QFETCH(int, number);
        QFETCH(int, timeout);
        E2eWindow &w = *m_window;
        // Every slot shares one session, so the fetch started by the previous row must have ended
        // before a new Read.
        QVERIFY(!w.session().isBusy());
        const qsizetype readers = w.readers().size();

        w.clickRow(number - 1);
        w.click("readButton");
        // The status changes as soon as Read is clicked, before any reply from Dovecot arrives.
        QCOMPARE(w.status(), QStringLiteral("Retrieving message %1...").arg(number));
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), QStringLiteral("Done"), timeout);

        QCOMPARE(w.readers().size(), readers + 1);
        ReaderWindow *reader = w.form->latestReader();
        QVERIFY(reader);
        QVERIFY(reader->isVisible());
        QCOMPARE(reader->windowTitle(), QStringLiteral("Message %1").arg(number));
        // Every line is in the view by "Done".
        const QStringList shown = reader->view()->toPlainText().split(QLatin1Char('\n'));
        const QStringList stored = ShownLines(m_stored[static_cast<std::size_t>(number - 1)]);
        QCOMPARE(shown.size(), stored.size());
        // The view's own lineCount is checked besides its text, so the two cannot disagree.
        QCOMPARE(reader->view()->lineCount(), stored.size());
        QCOMPARE(shown, stored);
    }

    // The Message tab of messages in MIME dress: the text decoded from its transfer encoding
    // and charset (or HTML made plain), the attachments listed and saved byte for byte, the
    // summary decoded; the Source tab keeps the message exactly as stored.
    void readableMessage_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QStringList>("texts");       // each somewhere in the text shown
        QTest::addColumn<QStringList>("attachments"); // names, in order

        QTest::newRow("multipart-quoted-printable-base64")
            << 26 << "Photos from the trip, and the route"
            << QStringList{QStringLiteral("we start at the café by the bridge – it opens at seven."),
                           QStringLiteral("Grüße,\nTomás")}
            << QStringList{"route.txt", "summit.png"};
        QTest::newRow("html-only") << 27 << "This week: three tips for big mailboxes"
                                   << QStringList{"Three tips for big mailboxes", "documentation <https://example.com/docs>",
                                                  QStringLiteral("Until next week — the Vellmo team")}
                                   << QStringList{};
        QTest::newRow("two-encoded-words-folded") << 10 << QStringLiteral("Καλημέρα από την Αθήνα")
                                                  << QStringList{"split in the middle of a word"} << QStringList{};
        QTest::newRow("koi8-r") << 28 << QStringLiteral("Привет из Москвы")
                                << QStringList{QStringLiteral("Это письмо в кодировке KOI8-R: и тема, и текст.\nВ Москве идёт снег.")}
                                << QStringList{};
        QTest::newRow("iso-2022-jp") << 29 << QStringLiteral("会議の予定")
                                     << QStringList{QStringLiteral("来週の会議は水曜日の十時からです。")} << QStringList{};
    }

    void readableMessage()
    {
        QFETCH(int, number);
        QFETCH(QString, subject);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, attachments);
        E2eWindow &w = *m_window;
        // One session serves all rows; a new Read cannot start while the previous one is still
        // busy.
        QVERIFY(!w.session().isBusy());
        // A message read before would only have its open reader raised: it is read anew.
        for (ReaderWindow *open : w.readers())
            open->close();
        w.clickRow(number - 1);
        w.click("readButton");
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), QStringLiteral("Done"), kServerWaitMs);
        ReaderWindow *reader = w.form->latestReader();
        QVERIFY(reader);
        // Waiting for "Done" alone is not enough: the Message tab is checked only once isRead()
        // reports true.
        QTRY_VERIFY_WITH_TIMEOUT(reader->isRead(), kServerWaitMs);
        QVERIFY(!reader->showingSource());

        ReadableView *readable = reader->readableView();
        QCOMPARE(reader->findChild<QLabel *>(QStringLiteral("subjectValue"))->text(), subject);
        const QString text = readable->textView()->toPlainText();
        for (const QString &expected : texts)
            QVERIFY2(text.contains(expected), qPrintable(text));
        QVERIFY(!text.contains(QLatin1String("never runs")));
        QStringList listed;
        const QAbstractItemModel *rows = readable->attachmentList()->model();
        for (int i = 0; i < rows->rowCount(); ++i)
            listed << rows->index(i, 0).data().toString();
        QCOMPARE(listed, attachments);

        const std::string &stored = m_stored[static_cast<std::size_t>(number - 1)];
        if (!attachments.isEmpty()) {
            // The route as the sender wrote it, from the base64 lines of the stored message.
            const QByteArray source = QByteArray::fromStdString(stored);
            // The route part starts at its filename attribute. Its body begins after the next
            // blank line ("\n\n", hence + 2) and runs up to the next line that starts with "--".
            const qsizetype at = source.indexOf("filename=\"route.txt\"");
            const qsizetype from = source.indexOf("\n\n", at) + 2;
            const QByteArray base64 = source.mid(from, source.indexOf("\n--", from) - from);
            QTemporaryDir saved;
            const QString path = saved.filePath(QStringLiteral("route.txt"));
            QVERIFY(readable->saveAttachment(0, path));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The saved file must equal the base64 body decoded here, byte for byte.
            QCOMPARE(file.readAll(), QByteArray::fromBase64(base64));
        }

        // The source, exactly as stored: in the Source tab line for line, and kept as received.
        QByteArray crlf = QByteArray::fromStdString(stored);
        // The reader keeps the source with CRLF line ends, so the stored text is converted the
        // same way: "a\nb\n" becomes "a\r\nb\r\n".
        crlf.replace("\n", "\r\n");
        QCOMPARE(reader->source(), crlf);
        // The Source tab shows the stored lines with messageLineText applied. The reader is
        // switched back afterwards, so it is left on the Message tab.
        reader->setShowingSource(true);
        QStringList lines = ShownLines(stored);
        for (QString &line : lines)
            line = messageLineText(line); // the escapes of ISO-2022-JP shown as "^["
        QCOMPARE(reader->view()->toPlainText().split(QLatin1Char('\n')), lines);
        reader->setShowingSource(false);
    }

    void twoReadsLeaveTwoWindows()
    {
        E2eWindow &w = *m_window;
        const qsizetype readers = w.readers().size();
        QList<ReaderWindow *> opened;
        // Message 25 is read before message 6, so latestReader must follow the order of the reads,
        // not the message numbers.
        for (const int number : {25, 6}) {
            w.clickRow(number - 1);
            w.click("readButton");
            QTRY_COMPARE_WITH_TIMEOUT(w.status(), QStringLiteral("Done"), kServerWaitMs);
            opened << w.form->latestReader();
            QVERIFY(opened.last());
        }
        QCOMPARE(w.readers().size(), readers + 2);
        QVERIFY(opened[0] != opened[1]);
        QCOMPARE(opened[1], w.form->latestReader()); // the latest one
        QCOMPARE(opened[0]->windowTitle(), QStringLiteral("Message 25"));
        QCOMPARE(opened[1]->windowTitle(), QStringLiteral("Message 6"));
        QVERIFY(opened[0]->isVisible());
        QVERIFY(opened[1]->isVisible());
        // m_stored is indexed from 0: index 24 holds message 25, and index 5 holds message 6.
        QCOMPARE(opened[0]->view()->toPlainText().split(QLatin1Char('\n')), ShownLines(m_stored[24]));
        QCOMPARE(opened[1]->view()->toPlainText().split(QLatin1Char('\n')), ShownLines(m_stored[5]));
    }

private:
    Dovecot m_dovecot;
    // Holds the .eml files the demo writes; QTemporaryDir removes the directory when the test
    // object is destroyed.
    QTemporaryDir m_mailDir;
    std::vector<std::string> m_stored; // as Dovecot keeps them, in POP3 order
    // The one main window of the run, connected in initTestCase and destroyed in cleanupTestCase.
    std::unique_ptr<E2eWindow> m_window;
};

QTEST_MAIN(TestE2eRead)
#include "tst_e2e_read.moc"
