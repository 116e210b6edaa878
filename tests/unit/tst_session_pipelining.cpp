// Commands sent ahead of their replies, to a server whose CAPA lists PIPELINING: how many go
// ahead, how replies are matched to them (strictly in order, also when they arrive in pieces
// or one is refused), how a server that closes or stalls mid-way ends the run, deletions sent
// ahead, and the unique ids of UIDL.
#include "Conversation.h"

#include <QTest>

using namespace vellmo;
using namespace vellmo::test;

namespace {

// What the server says to CAPA.
enum class Offer {
    Pipelining,        ///< PIPELINING (and TOP, USER)
    PipeliningAndUidl, ///< PIPELINING and UIDL
    Uidl,              ///< UIDL, no PIPELINING
    CapaRefused,       ///< "-ERR": an old server
    NotAsked,          ///< the user chose no encryption: CAPA is not asked
};

QByteArrayList capaReply(Offer offer)
{
    switch (offer) {
    case Offer::Pipelining: return {"+OK Capability list follows", "TOP", "USER", "pipelining", "."};
    case Offer::PipeliningAndUidl: return {"+OK", "PIPELINING", "UIDL", "."};
    case Offer::Uidl: return {"+OK", "TOP", "UIDL", "."};
    case Offer::CapaRefused: return {"-ERR unknown command"};
    case Offer::NotAsked: return {};
    }
    return {};
}

// The reply to "top N 0": a header whose From is folded.
QByteArray headerReply(int n)
{
    const QByteArray number = QByteArray::number(n);
    return "+OK\r\nFrom: Sender " + number + "\r\n <sender" + number + "@example.org>\r\nSubject: Subject " + number
           + "\r\nDate: Tue, 06 Jan 2004 12:30:15 +0200\r\n\r\n.\r\n";
}

QByteArrayList numbered(const QByteArray &prefix, int first, int last, const QByteArray &suffix = {})
{
    QByteArrayList lines;
    for (int i = first; i <= last; ++i)
        lines << prefix + QByteArray::number(i) + suffix;
    return lines;
}

// Logs in to 127.0.0.1 (where Automatic asks nothing) with the server answering CAPA so, and
// lists `count` messages; with UIDL offered, its command is then awaited.
void listMessages(Conversation &c, Offer offer, int count)
{
    const Security security = offer == Offer::NotAsked ? Security::None : Security::Automatic;
    c.session.connectToServer(c.serverField, c.user, c.password, {security, {}, std::nullopt});
    c.net.completeConnect();
    c.server("+OK ready");
    if (offer != Offer::NotAsked) {
        QCOMPARE(c.sent(), QByteArrayList{"capa"});
        c.serverLines(capaReply(offer));
    }
    QCOMPARE(c.sent(), QByteArrayList{"user bob"});
    c.server("+OK");
    QCOMPARE(c.sent(), QByteArrayList{"pass secret"});
    c.server("+OK logged in");
    // A server that takes commands ahead gets the whole listing at once.
    const bool ahead = offer == Offer::Pipelining || offer == Offer::PipeliningAndUidl;
    QByteArrayList listing{"stat"};
    if (ahead)
        listing << "list";
    if (offer == Offer::PipeliningAndUidl)
        listing << "uidl";
    QCOMPARE(c.sent(), listing);
    c.server("+OK " + QByteArray::number(count) + " 1000");
    if (!ahead)
        QCOMPARE(c.sent(), QByteArrayList{"list"});
    c.serverLines(QByteArrayList{"+OK"} + numbered("", 1, count, " 120") + QByteArrayList{"."});
}

// The bytes of commands sent and not answered yet, as the server sees them.
qsizetype bytesOf(const QByteArrayList &commands)
{
    qsizetype bytes = 0;
    for (const QByteArray &command : commands)
        bytes += command.size() + 2;
    return bytes;
}

} // namespace

Q_DECLARE_METATYPE(Offer)

class TestSessionPipelining : public QObject {
    Q_OBJECT

private slots:
    // The tops go ahead only to a server that offers pipelining: all of them, while they stay
    // within the budget of bytes in flight; replies fill the rows in the order of the commands.
    void topsGoAheadOnlyWhereOffered_data()
    {
        QTest::addColumn<Offer>("offer");
        QTest::addColumn<int>("inFlight"); ///< the most commands in flight
        QTest::newRow("pipelining") << Offer::Pipelining << 250;
        QTest::newRow("capa-without-pipelining") << Offer::Uidl << 1;
        QTest::newRow("capa-refused") << Offer::CapaRefused << 1;
        QTest::newRow("capa-not-asked") << Offer::NotAsked << 1;
    }

    void topsGoAheadOnlyWhereOffered()
    {
        QFETCH(Offer, offer);
        QFETCH(int, inFlight);
        constexpr int count = 250;
        Conversation c;
        c.session.setHeadersWanted(true);
        listMessages(c, offer, count);
        if (offer == Offer::Uidl) {
            QCOMPARE(c.sent(), QByteArrayList{"uidl"});
            c.serverLines(QByteArrayList{"+OK"} + numbered("", 1, count, " id") + QByteArrayList{"."});
        }
        QByteArrayList tops = c.sent();
        int most = 0;
        for (int answered = 0; answered < count; ++answered) {
            most = std::max(most, static_cast<int>(tops.size()) - answered);
            c.net.deliver(headerReply(answered + 1));
            tops += c.sent();
        }
        QCOMPARE(most, inFlight);
        QCOMPARE(tops, numbered("top ", 1, count, " 0"));
        QCOMPARE(c.seen.status, QByteArray("250 messages"));
        for (const int i : {0, 99, 100, 249}) {
            QCOMPARE(c.subject(i), "Subject " + QByteArray::number(i + 1));
            QCOMPARE(c.from(i), "Sender " + QByteArray::number(i + 1) + " <sender" + QByteArray::number(i + 1)
                                    + "@example.org>");
        }
    }

    // However many commands wait, those in flight stay within the budget of bytes (the last one
    // sent may cross it), and more go out as replies come, in order.
    void commandsInFlightStayWithinBudget_data()
    {
        QTest::addColumn<bool>("deleting"); ///< else reading headers
        QTest::newRow("tops") << false;
        QTest::newRow("deles") << true;
    }

    void commandsInFlightStayWithinBudget()
    {
        QFETCH(bool, deleting);
        constexpr int count = 300;
        constexpr qsizetype budget = 200;
        Conversation c;
        Limits limits;
        limits.pipelineBytes = budget;
        c.session.connection().setLimits(limits);
        c.session.setHeadersWanted(!deleting);
        listMessages(c, Offer::Pipelining, count);
        if (deleting) {
            std::vector<std::uint32_t> all;
            for (std::uint32_t n = 1; n <= count; ++n)
                all.push_back(n);
            c.session.deleteMessages(all);
        }
        QByteArrayList sent = c.sent();
        qsizetype most = 0;
        for (int answered = 0; answered < count; ++answered) {
            const qsizetype flying = bytesOf(sent.mid(answered));
            QVERIFY2(flying < budget + 12, qPrintable(QString::number(flying)));
            most = std::max(most, flying);
            if (deleting)
                c.server("+OK");
            else
                c.net.deliver(headerReply(answered + 1));
            sent += c.sent();
        }
        QVERIFY(most >= budget);
        QCOMPARE(sent, deleting ? numbered("dele ", 1, count) : numbered("top ", 1, count, " 0"));
        QCOMPARE(c.phase(), Phase::Ready);
    }

    // The listing goes at once to a server that takes commands ahead; what the server says to
    // stat still decides what is listed.
    void listingGoesAtOnce_data()
    {
        QTest::addColumn<QByteArray>("stat");
        QTest::addColumn<QByteArrayList>("list");
        QTest::addColumn<QByteArrayList>("listed");
        QTest::addColumn<QByteArray>("status");
        QTest::newRow("two-messages") << QByteArray("+OK 2 300") << QByteArrayList{"+OK", "1 100", "2 200", "."}
                                      << QByteArrayList{"1", "2"} << QByteArray("2 messages");
        QTest::newRow("empty-mailbox") << QByteArray("+OK 0 0") << QByteArrayList{"+OK", "."} << QByteArrayList{}
                                       << QByteArray("no messages");
        QTest::newRow("stat-refused-list-answered")
            << QByteArray("-ERR locked") << QByteArrayList{"+OK", "1 100", "."} << QByteArrayList{}
            << QByteArray("Error - <Server> -ERR locked");
        QTest::newRow("both-refused") << QByteArray("-ERR locked") << QByteArrayList{"-ERR locked"}
                                      << QByteArrayList{} << QByteArray("Error - <Server> -ERR locked");
        QTest::newRow("list-refused") << QByteArray("+OK 2 300") << QByteArrayList{"-ERR no list"}
                                      << QByteArrayList{} << QByteArray("Error - <Server> -ERR no list");
    }

    void listingGoesAtOnce()
    {
        QFETCH(QByteArray, stat);
        QFETCH(QByteArrayList, list);
        QFETCH(QByteArrayList, listed);
        QFETCH(QByteArray, status);
        Conversation c;
        c.session.connectToServer(c.serverField, c.user, c.password, {Security::Automatic, {}, std::nullopt});
        c.net.completeConnect();
        c.server("+OK ready");
        c.sent();
        c.serverLines(capaReply(Offer::Pipelining));
        c.server("+OK");
        c.server("+OK logged in");
        QCOMPARE(c.sent(), (QByteArrayList{"user bob", "pass secret", "stat", "list"}));
        c.server(stat);
        QCOMPARE(c.phase(), Phase::Listing); // the reply to list is still awaited
        c.serverLines(list);
        QCOMPARE(c.numbers(), listed);
        QCOMPARE(c.seen.status, status);
        QCOMPARE(c.phase(), Phase::Ready);
        QCOMPARE(c.sent(), QByteArrayList{});
    }

    // Replies to commands sent ahead are matched in order, however they are cut into
    // arrivals; a refused top changes only its own row.
    void repliesMatchedInOrder_data()
    {
        QTest::addColumn<int>("piece"); ///< bytes per arrival; 0: all in one
        QTest::newRow("one-arrival") << 0;
        QTest::newRow("pieces-of-7-bytes") << 7;
        QTest::newRow("byte-by-byte") << 1;
    }

    void repliesMatchedInOrder()
    {
        QFETCH(int, piece);
        Conversation c;
        c.session.setHeadersWanted(true);
        listMessages(c, Offer::Pipelining, 6);
        QCOMPARE(c.sent(), numbered("top ", 1, 6, " 0"));
        QByteArray replies;
        for (int n = 1; n <= 6; ++n)
            replies += n == 3 ? QByteArray("-ERR no such message\r\n") : headerReply(n);
        for (qsizetype at = 0; at < replies.size(); at += piece > 0 ? piece : replies.size())
            c.net.deliver(replies.mid(at, piece > 0 ? piece : replies.size()));
        QCOMPARE(c.sent(), QByteArrayList{});
        QCOMPARE((QByteArrayList{c.subject(0), c.subject(1), c.subject(2), c.subject(3), c.subject(4), c.subject(5)}),
                 (QByteArrayList{"Subject 1", "Subject 2", "-", "Subject 4", "Subject 5", "Subject 6"}));
        QVERIFY(c.seen.log.contains("Error - <Server> -ERR no such message"));
        QCOMPARE(c.seen.status, QByteArray("6 messages"));
        QCOMPARE(c.phase(), Phase::Ready);
    }

    // A reply must come within its time also mid-way; a server that closes or falls silent
    // mid-way ends the run as it would one at a time, and the rows filled stay filled.
    void serverGivesUpMidway_data()
    {
        QTest::addColumn<bool>("closes"); ///< else it falls silent
        QTest::addColumn<QByteArray>("status");
        QTest::newRow("closes") << true << QByteArray("Connection closed by host");
        QTest::newRow("falls-silent") << false << kTimedOut;
    }

    void serverGivesUpMidway()
    {
        QFETCH(bool, closes);
        QFETCH(QByteArray, status);
        Conversation c;
        c.session.setHeadersWanted(true);
        listMessages(c, Offer::Pipelining, 6);
        QCOMPARE(c.sent().size(), 6);
        for (int n = 1; n <= 3; ++n) {
            c.ticks(59);
            c.net.deliver(headerReply(n));
        }
        QVERIFY(!c.timedOut());
        if (closes)
            c.net.closeByServer();
        else
            c.ticks(60);
        QCOMPARE(c.seen.status, status);
        QVERIFY(!c.session.isBusy());
        QCOMPARE(c.session.mailbox().count(), 6);
        QCOMPARE((QByteArrayList{c.subject(0), c.subject(2), c.subject(3), c.subject(5)}),
                 (QByteArrayList{"Subject 1", "Subject 3", "-", "-"}));
    }

    // Deletions go ahead the same way. After a refusal nothing more is sent, the replies to
    // what was sent are still read, and every message the server accepted leaves the list.
    void deletionsSentAhead_data()
    {
        QTest::addColumn<Offer>("offer");
        QTest::addColumn<QByteArrayList>("replies"); ///< to dele 1, 2... as far as sent
        QTest::addColumn<int>("sentAtOnce");
        QTest::addColumn<QByteArrayList>("left");
        QTest::addColumn<QByteArray>("status");
        const QByteArrayList allAccepted{"+OK", "+OK", "+OK", "+OK", "+OK"};
        const QByteArrayList secondRefused{"+OK", "-ERR locked", "+OK", "+OK", "+OK"};
        QTest::newRow("ahead-all-accepted") << Offer::Pipelining << allAccepted << 5 << QByteArrayList{}
                                            << QByteArray("no messages");
        QTest::newRow("ahead-second-refused") << Offer::Pipelining << secondRefused << 5 << QByteArrayList{"2"}
                                              << QByteArray("Error - <Server> -ERR locked");
        QTest::newRow("one-at-a-time-second-refused")
            << Offer::CapaRefused << secondRefused.mid(0, 2) << 1 << QByteArrayList{"2", "3", "4", "5"}
            << QByteArray("Error - <Server> -ERR locked");
    }

    void deletionsSentAhead()
    {
        QFETCH(Offer, offer);
        QFETCH(QByteArrayList, replies);
        QFETCH(int, sentAtOnce);
        QFETCH(QByteArrayList, left);
        QFETCH(QByteArray, status);
        Conversation c;
        listMessages(c, offer, 5);
        c.session.deleteMessages({1, 2, 3, 4, 5});
        QByteArrayList deles = c.sent();
        QCOMPARE(deles.size(), sentAtOnce);
        for (const QByteArray &reply : replies) {
            c.server(reply);
            deles += c.sent();
        }
        QCOMPARE(deles, numbered("dele ", 1, static_cast<int>(replies.size())));
        QCOMPARE(c.numbers(), left);
        QCOMPARE(c.seen.status, status);
        QVERIFY(c.session.hasUnappliedDeletions());
        QCOMPARE(c.phase(), Phase::Ready);
    }

    // Where UIDL is offered, each message keeps the id the server gave it; ids that are not
    // ids, and a refused UIDL, leave messages without one.
    void uniqueIds_data()
    {
        QTest::addColumn<Offer>("offer");
        QTest::addColumn<QByteArrayList>("reply"); ///< empty: no uidl is sent
        QTest::addColumn<QByteArrayList>("ids");
        const QByteArray longest(70, 'x');
        QTest::newRow("offered")
            << Offer::PipeliningAndUidl
            << QByteArrayList{"+OK", "1 whqtswO00WBw418f9t5JxYwZ", "2 " + longest + "y", "3 bad\x01id", "9 not-listed",
                              "no-number", "4 !~" + longest.left(68), "."}
            << QByteArrayList{"whqtswO00WBw418f9t5JxYwZ", "", "", "!~" + longest.left(68)};
        QTest::newRow("refused") << Offer::Uidl << QByteArrayList{"-ERR not now"} << QByteArrayList{"", "", "", ""};
        QTest::newRow("not-offered") << Offer::Pipelining << QByteArrayList{} << QByteArrayList{"", "", "", ""};
    }

    void uniqueIds()
    {
        QFETCH(Offer, offer);
        QFETCH(QByteArrayList, reply);
        QFETCH(QByteArrayList, ids);
        Conversation c;
        listMessages(c, offer, 4);
        if (!reply.isEmpty()) {
            // Sent with the listing where commands go ahead, else after it.
            if (offer == Offer::Uidl)
                QCOMPARE(c.sent(), QByteArrayList{"uidl"});
            c.serverLines(reply);
        }
        QCOMPARE(c.sent(), QByteArrayList{});
        QCOMPARE(c.seen.status, QByteArray("4 messages"));
        QByteArrayList kept;
        for (int i = 0; i < c.session.mailbox().count(); ++i)
            kept << QByteArray::fromStdString(c.session.mailbox().at(i).uniqueId);
        QCOMPARE(kept, ids);
    }
};

QTEST_GUILESS_MAIN(TestSessionPipelining)
#include "tst_session_pipelining.moc"
