// What the session tests of cleaning a mailbox share: a server that offers UIDL (so that
// Security Automatic asks CAPA), the listing's replies for messages written as "number size
// uid", and headers whose sender tells which message (by its unique id) they came from.
#pragma once

#include "Conversation.h"

#include <QTest>

namespace vellmo::test {

// The messages of the cleaning tests: "number size uid".
inline const QByteArrayList kCleaningSix{"1 10 uid-a", "2 60 uid-b", "3 30 uid-c",
                                         "4 40 uid-d", "5 20 uid-e", "6 50 uid-f"};

// The sender in the header of the message with this unique id.
inline QByteArray senderOf(const QByteArray &uid)
{
    return "sender-" + uid;
}

// From the connect on: the greeting, CAPA's reply (UIDL, and these capabilities besides),
// user and pass accepted; "stat" is then awaited. A failure fails the test (the caller checks
// QTest::currentTestFailed()).
inline void greetOfferingUidl(Conversation &c, const QByteArrayList &also = {})
{
    c.server("+OK POP3 ready");
    QCOMPARE(c.sent(), QByteArrayList{"capa"});
    c.serverLines(QByteArrayList{"+OK", "UIDL"} + also + QByteArrayList{"."});
    QCOMPARE(c.sent(), QByteArrayList{"user bob"});
    c.server("+OK");
    QCOMPARE(c.sent(), QByteArrayList{"pass secret"});
    c.server("+OK logged in");
    QCOMPARE(c.sent(), QByteArrayList{"stat"});
}

// Connects to 127.0.0.1 with Security Automatic (CAPA is asked) and logs in.
inline void connectOfferingUidl(Conversation &c)
{
    c.session.connectToServer(c.serverField, c.user, c.password, {Security::Automatic, {}, std::nullopt});
    c.net.completeConnect();
    greetOfferingUidl(c);
}

// Answers stat, list and (withUids) uidl for these "number size uid" messages.
inline void answerListing(Conversation &c, const QByteArrayList &messages, bool withUids = true)
{
    c.server("+OK " + QByteArray::number(messages.size()) + " 1000");
    QCOMPARE(c.sent(), QByteArrayList{"list"});
    QByteArrayList sizes{"+OK"};
    QByteArrayList ids{"+OK"};
    for (const QByteArray &message : messages) {
        const QByteArrayList words = message.split(' ');
        sizes << words[0] + " " + words[1];
        ids << words[0] + " " + words[2];
    }
    c.serverLines(sizes + QByteArrayList{"."});
    if (!withUids)
        return;
    QCOMPARE(c.sent(), QByteArrayList{"uidl"});
    c.serverLines(ids + QByteArrayList{"."});
}

// Answers each "top N 0" the session sends, one after the other, with a header whose sender
// names message N's unique id, until it sends nothing more. The commands answered.
inline QByteArrayList answerTops(Conversation &c, const QByteArrayList &messages)
{
    QByteArrayList answered;
    for (QByteArrayList sent = c.sent(); !sent.isEmpty(); sent = c.sent()) {
        for (const QByteArray &command : sent) {
            answered << command;
            const QByteArrayList words = command.split(' ');
            QByteArray uid = "unknown";
            for (const QByteArray &message : messages) {
                if (message.split(' ')[0] == words.value(1))
                    uid = message.split(' ')[2];
            }
            c.serverLines({"+OK", "From: " + senderOf(uid), "X-Spam: " + uid, "."});
        }
    }
    return answered;
}

// The senders of the listed messages, row by row ("-" while unknown).
inline QByteArrayList sendersListed(const Conversation &c)
{
    QByteArrayList senders;
    for (int i = 0; i < c.session.mailbox().count(); ++i)
        senders << c.from(i);
    return senders;
}

} // namespace vellmo::test
