// Previews: "top N L" for a listed message, its first lines handed over (or the server's
// refusal) with nothing on the status line, in the log or on the progress bar; a preview asked
// for while busy waits (the latest one, and only while its message is still listed); the
// actions asked for during a preview wait for it (the latest one), a disconnect does not; and a
// server over real TCP that sends far more than a preview keeps.
#include "CleaningScript.h"
#include "ScriptedLogin.h"
#include "SessionMirrors.h"
#include "TestClasses.h"

#include "net/TcpTransport.h"

#include <QSignalSpy>
#include <QTest>

using namespace vellmo;
using namespace vellmo::test;

namespace {

const QByteArrayList kPreviewThree{"1 100", "2 200", "3 300"};

} // namespace

class TestSessionPreview : public QObject {
    Q_OBJECT

private slots:
    void previewShowsFirstLines();
    void refusedPreview();
    void previewWaitsWhileBusy_data();
    void previewWaitsWhileBusy();
    void actionsWaitBehindPreview_data();
    void actionsWaitBehindPreview();
    void disconnectDuringPreview();
    void previewOfAServerThatSendsTooMuch();
};

void TestSessionPreview::previewShowsFirstLines()
{
    Conversation c;
    StateMirror buttons(c.session);
    ListMirror view(c.session.messageList());
    QSignalSpy ready(&c.session, &Pop3Session::previewReady);
    c.list(kPreviewThree);
    const QByteArrayList log = c.seen.log;

    c.session.preview(2, 3);
    QCOMPARE(c.sent(), QByteArrayList{"top 2 3"});
    QCOMPARE(c.phase(), Phase::Previewing);
    QVERIFY(c.session.isPreviewing());
    QVERIFY(c.session.isBusy());
    QVERIFY(c.session.canRefresh());
    QCOMPARE(buttons.shown, buttons.current());
    c.serverLines({"+OK", "Subject: two", "", "..dotted", "second", "third", "."});

    QCOMPARE(ready.count(), 1);
    QCOMPARE(ready[0][0].value<std::uint32_t>(), 2u);
    QCOMPARE(ready[0][1].toByteArray(), QByteArray("Subject: two\r\n\r\n.dotted\r\nsecond\r\nthird"));
    QCOMPARE(c.seen.log, log);
    QCOMPARE(c.seen.status, QByteArray("3 messages"));
    QVERIFY(!c.seen.progressVisible);
    QCOMPARE(c.phase(), Phase::Ready);
    QVERIFY(!c.session.isPreviewing());
    QCOMPARE(c.numbers(), (QByteArrayList{"1", "2", "3"}));
    QCOMPARE(c.from(1), QByteArray("-")); // a preview fills no row
    QCOMPARE(view.rows, view.current());
    QCOMPARE(buttons.shown, buttons.current());

    // Only a listed message is previewed, only with a line count.
    c.session.preview(9, 3);
    c.session.preview(1, -1);
    QCOMPARE(c.sent(), QByteArrayList{});
    QCOMPARE(c.phase(), Phase::Ready);
}

void TestSessionPreview::refusedPreview()
{
    Conversation c;
    QSignalSpy ready(&c.session, &Pop3Session::previewReady);
    QSignalSpy failed(&c.session, &Pop3Session::previewFailed);
    c.list(kPreviewThree);
    const QByteArrayList log = c.seen.log;
    c.session.preview(3, 0);
    QCOMPARE(c.sent(), QByteArrayList{"top 3 0"});
    c.server("-ERR no such message");

    QCOMPARE(ready.count(), 0);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed[0][0].value<std::uint32_t>(), 3u);
    QCOMPARE(failed[0][1].toByteArray(), QByteArray("-ERR no such message"));
    QCOMPARE(c.seen.log, log);
    QCOMPARE(c.seen.status, QByteArray("3 messages"));
    QCOMPARE(c.phase(), Phase::Ready);
}

// busyWith: what runs when the previews are asked for; asked: the previews asked for meanwhile
// (message numbers); sent: what goes out once it has ended.
void TestSessionPreview::previewWaitsWhileBusy_data()
{
    QTest::addColumn<QByteArray>("busyWith");
    QTest::addColumn<QList<quint32>>("asked");
    QTest::addColumn<QByteArrayList>("sent");

    QTest::newRow("reading-latest-waits") << QByteArray("reading") << QList<quint32>{2, 3} << QByteArrayList{"top 3 5"};
    QTest::newRow("previewing-latest-waits") << QByteArray("previewing") << QList<quint32>{2, 3, 1}
                                             << QByteArrayList{"top 1 5"};
    QTest::newRow("deleting-its-message") << QByteArray("deleting") << QList<quint32>{3} << QByteArrayList{};
    QTest::newRow("deleting-another") << QByteArray("deleting") << QList<quint32>{2} << QByteArrayList{"top 2 5"};
}

void TestSessionPreview::previewWaitsWhileBusy()
{
    QFETCH(QByteArray, busyWith);
    QFETCH(QList<quint32>, asked);
    QFETCH(QByteArrayList, sent);

    Conversation c;
    QSignalSpy ready(&c.session, &Pop3Session::previewReady);
    c.list(kPreviewThree);
    if (busyWith == "reading")
        c.session.retrieve(1);
    else if (busyWith == "previewing")
        c.session.preview(1, 5);
    else
        c.session.deleteMessages({3});
    c.sent();
    for (const quint32 number : asked)
        c.session.preview(number, 5);
    QCOMPARE(c.sent(), QByteArrayList{});

    if (busyWith == "reading")
        c.serverLines({"+OK", "one", "."});
    else if (busyWith == "previewing")
        c.serverLines({"+OK", "Subject: first", "."});
    else
        c.server("+OK deleted");
    QCOMPARE(c.sent(), sent);
    QCOMPARE(c.phase(), sent.isEmpty() ? Phase::Ready : Phase::Previewing);
    if (!sent.isEmpty()) {
        c.serverLines({"+OK", "Subject: waited", "."});
        QCOMPARE(ready.last()[0].value<std::uint32_t>(), asked.last());
        QCOMPARE(ready.last()[1].toByteArray(), QByteArray("Subject: waited"));
    }
    QCOMPARE(c.sent(), QByteArrayList{});
    QCOMPARE(c.phase(), Phase::Ready);
}

// action: asked for while a preview runs (two of them: only the latest one waits); sent: what
// goes out once the preview has ended.
void TestSessionPreview::actionsWaitBehindPreview_data()
{
    QTest::addColumn<QByteArrayList>("actions");
    QTest::addColumn<QByteArrayList>("sent");

    QTest::newRow("retrieve") << QByteArrayList{"retrieve"} << QByteArrayList{"retr 1"};
    QTest::newRow("delete") << QByteArrayList{"delete"} << QByteArrayList{"dele 2"};
    QTest::newRow("apply") << QByteArrayList{"apply"} << QByteArrayList{"quit"};
    QTest::newRow("undo") << QByteArrayList{"undo"} << QByteArrayList{"rset"};
    QTest::newRow("refresh") << QByteArrayList{"refresh"} << QByteArrayList{"rset"};
    QTest::newRow("fetch-headers") << QByteArrayList{"headers"} << QByteArrayList{"top 1 0"};
    QTest::newRow("get-headers-ticked") << QByteArrayList{"tick"} << QByteArrayList{"top 1 0"};
    QTest::newRow("latest-of-two") << QByteArrayList{"retrieve", "delete"} << QByteArrayList{"dele 2"};
    QTest::newRow("latest-of-two-other-way") << QByteArrayList{"delete", "retrieve"} << QByteArrayList{"retr 1"};
}

void TestSessionPreview::actionsWaitBehindPreview()
{
    QFETCH(QByteArrayList, actions);
    QFETCH(QByteArrayList, sent);

    Conversation c;
    c.list(kPreviewThree);
    // A deletion waits for Apply, so that undo and refresh have something to do.
    c.session.deleteMessages({3});
    c.server("+OK");
    c.sent();
    c.session.preview(2, 1);
    QCOMPARE(c.sent(), QByteArrayList{"top 2 1"});
    for (const QByteArray &action : actions) {
        if (action == "retrieve")
            c.session.retrieve(1);
        else if (action == "delete")
            c.session.deleteMessages({2});
        else if (action == "apply")
            c.session.apply();
        else if (action == "undo")
            c.session.undoDeletions();
        else if (action == "refresh")
            c.session.refresh();
        else if (action == "headers")
            c.session.fetchHeaders(false);
        else
            c.session.setHeadersWanted(true);
    }
    QCOMPARE(c.sent(), QByteArrayList{});
    QCOMPARE(c.phase(), Phase::Previewing);

    c.serverLines({"+OK", "Subject: two", "", "body", "."});
    QCOMPARE(c.sent(), sent);
    QVERIFY(c.phase() != Phase::Ready);
    QVERIFY(!c.session.isPreviewing());
}

void TestSessionPreview::disconnectDuringPreview()
{
    Conversation c;
    QSignalSpy ready(&c.session, &Pop3Session::previewReady);
    QSignalSpy failed(&c.session, &Pop3Session::previewFailed);
    c.list(kPreviewThree);
    c.session.preview(1, 10);
    c.session.retrieve(2); // waits for the preview
    c.session.disconnectFromServer();
    QCOMPARE(c.phase(), Phase::Disconnected);
    QCOMPARE(c.seen.status, QByteArray("Disconnected"));
    QCOMPARE(c.sent(), QByteArrayList{"top 1 10"});
    // Nothing of the preview or the waiting retrieval follows.
    c.serverLines({"+OK", "late", "."});
    QCOMPARE(c.sent(), QByteArrayList{});
    QCOMPARE(ready.count(), 0);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(c.seen.readers.size(), 0);
}

// Over real TCP, in the server's own pieces: far more than a preview keeps, then the next
// command is paired with its own reply.
void TestSessionPreview::previewOfAServerThatSendsTooMuch()
{
    ScriptedServer server;
    TcpTransport transport;
    Pop3Session session(transport);
    QSignalSpy ready(&session, &Pop3Session::previewReady);
    QByteArrayList log;
    connect(&session.report(), &StatusReport::logged, this, [&log](const QByteArray &line) { log << line; });
    logInScripted(session, server, false, {});
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(server.NextLine(), std::string("stat"));
    server.Send("+OK 2 600000\r\n");
    QCOMPARE(server.NextLine(), std::string("list"));
    server.Send("+OK\r\n1 300000\r\n2 300000\r\n.\r\n");
    QTRY_COMPARE(session.phase(), Phase::Ready);
    const qsizetype logged = log.size();

    session.preview(1, 100000);
    QCOMPARE(server.NextLine(), std::string("top 1 100000"));
    server.Send("+OK\r\nSubject: big\r\n\r\n");
    const QByteArray line = QByteArray(998, 'y') + "\r\n";
    for (int piece = 0; piece < 10; ++piece) {
        QByteArray lines;
        for (int i = 0; i < 30; ++i)
            lines += line;
        server.Send(lines);
    }
    server.Send(".\r\n");
    QTRY_COMPARE(ready.count(), 1);
    const QByteArray text = ready[0][1].toByteArray();
    QCOMPARE(text.size(), 256 * 1024);
    QVERIFY(text.startsWith("Subject: big\r\n\r\n" + line));
    QCOMPARE(log.size(), logged);

    session.retrieve(2);
    QCOMPARE(server.NextLine(), std::string("retr 2"));
    server.Send("+OK\r\nSubject: small\r\n.\r\n");
    QTRY_COMPARE(session.phase(), Phase::Ready);
    QVERIFY(session.isConnected());
    QCOMPARE(log.mid(logged), (QByteArrayList{"Retrieving message 2...", "<Server> +OK", "Done"}));
}

VELLMO_TEST_CLASS(TestSessionPreview);
#include "session_preview.moc"
