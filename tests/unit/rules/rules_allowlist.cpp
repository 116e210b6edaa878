// The allow list: the addresses read from a From value (names, quoted text, comments, groups,
// several mailboxes), the entries kept from what the user writes, and which senders an entry
// allows.
#include "rules/AllowList.h"

#include "TestClasses.h"

#include <QTest>

using namespace vellmo;

class TestAllowList : public QObject {
    Q_OBJECT

private slots:
    void senderAddresses_data();
    void senderAddresses();
    void entries_data();
    void entries();
    void allows_data();
    void allows();
};

// Each row pairs raw From bytes with the addresses expected from them, lowercased and in their
// order in the value. An address that appears only inside a quoted name or a comment is never
// expected. A value with neither a bracketed nor a bare address yields an empty list.
void TestAllowList::senderAddresses_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("name-and-address") << QByteArray("Ann Smith <Ann.Smith@Example.ORG>")
                                      << QStringList{"ann.smith@example.org"};
    QTest::newRow("bare") << QByteArray("  ann@example.org ") << QStringList{"ann@example.org"};
    QTest::newRow("bare-with-comment") << QByteArray("ann@example.org (Ann (the) Smith)")
                                       << QStringList{"ann@example.org"};
    QTest::newRow("quoted-name-with-comma-and-brackets")
        << QByteArray("\"Smith, Ann <boss@example.com>\" <ann@example.org>") << QStringList{"ann@example.org"};
    QTest::newRow("quoted-name-with-escaped-quote") << QByteArray("\"Ann \\\"A\\\" S\" <ann@example.org>")
                                                    << QStringList{"ann@example.org"};
    QTest::newRow("comment-with-address") << QByteArray("(boss@example.com) <ann@example.org>")
                                          << QStringList{"ann@example.org"};
    QTest::newRow("two-mailboxes") << QByteArray("ann@example.org, Bob <bob@example.net>")
                                   << QStringList{"ann@example.org", "bob@example.net"};
    QTest::newRow("group") << QByteArray("Friends: ann@example.org, Bob <bob@example.net>;")
                           << QStringList{"ann@example.org", "bob@example.net"};
    // Only the mailbox after the colon is expected; the route before it is dropped.
    QTest::newRow("source-route") << QByteArray("<@relay.example.com:ann@example.org>")
                                  << QStringList{"ann@example.org"};
    QTest::newRow("dot-after-domain") << QByteArray("<ann@example.org.>") << QStringList{"ann@example.org"};
    QTest::newRow("decoded-name") << QByteArray("Zoë Ørsted <ZOE@example.org>") << QStringList{"zoe@example.org"};
    // A missing closing bracket still yields the address, so the end of the value is read
    // leniently.
    QTest::newRow("unclosed-bracket") << QByteArray("Ann <ann@example.org") << QStringList{"ann@example.org"};
    QTest::newRow("no-address") << QByteArray("Undisclosed recipients:;") << QStringList{};
    QTest::newRow("name-only") << QByteArray("Ann Smith") << QStringList{};
    QTest::newRow("empty") << QByteArray() << QStringList{};
}

void TestAllowList::senderAddresses()
{
    QFETCH(QByteArray, from);
    QFETCH(QStringList, expected);
    // The raw header bytes are passed as a std::string, so the parse works on undecoded bytes. The
    // QStringList comparison checks order as well as content.
    QCOMPARE(vellmo::senderAddresses(from.toStdString()), expected);
}

// An empty expected value means the entry is refused. Kept entries come back trimmed and
// lowercased, with a leading "@" and a trailing dot dropped, so an address and a bare domain each
// have a single form.
void TestAllowList::entries_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // empty: refused

    QTest::newRow("address") << " Ann@Example.org " << "ann@example.org";
    QTest::newRow("domain") << "Example.ORG" << "example.org";
    QTest::newRow("at-domain") << "@example.org" << "example.org";
    QTest::newRow("name-and-address") << "Ann <ann@example.org>" << "ann@example.org";
    QTest::newRow("dot-after-domain") << "example.org." << "example.org";
    // Lowercasing also covers non-ASCII letters, and the domain is expected back in Unicode.
    QTest::newRow("international-domain") << "BÜCHER.example" << "bücher.example";
    QTest::newRow("blank-inside") << "ann smith@example.org" << "";
    QTest::newRow("two-ats") << "a@b@example.org" << "";
    QTest::newRow("nothing-after-at") << "ann@" << "";
    QTest::newRow("only-at") << "@" << "";
    QTest::newRow("comma") << "a@example.org,b@example.org" << "";
    // Two bracketed addresses are refused even though each is well formed, so an entry holds
    // exactly one address or domain.
    QTest::newRow("two-addresses") << "<a@example.org>, <b@example.org>" << "";
    QTest::newRow("control") << QStringLiteral("example.org\u0001") << "";
    QTest::newRow("blank") << "   " << "";
}

void TestAllowList::entries()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(allowEntry(text), expected);
}

void TestAllowList::allows_data()
{
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<bool>("expected");

    // The list mixes an address, a domain written with "@" and capitals, and a string that is no
    // entry. The matching rows show that the unusable string is passed over without spoiling the
    // rest of the list.
    const QStringList list{"ann@example.org", "@Example.COM", "not an entry"};
    QTest::newRow("address") << list << QByteArray("A <ANN@example.org>") << true;
    QTest::newRow("other-address-same-domain") << list << QByteArray("bob@example.org") << false;
    QTest::newRow("domain") << list << QByteArray("Bob <bob@EXAMPLE.com>") << true;
    // A domain entry matches only that exact domain: a subdomain does not count, and neither does
    // a domain that merely ends with the same letters.
    QTest::newRow("subdomain-not-allowed") << list << QByteArray("bob@mail.example.com") << false;
    QTest::newRow("domain-as-suffix-not-allowed") << list << QByteArray("bob@badexample.com") << false;
    QTest::newRow("any-of-several") << list << QByteArray("x@example.net, ann@example.org") << true;
    // Only the real mailbox is checked, so an allowed address inside the quoted name does not
    // allow the sender.
    QTest::newRow("address-in-name-only") << list << QByteArray("\"ann@example.org\" <x@example.net>") << false;
    QTest::newRow("empty-list") << QStringList{} << QByteArray("ann@example.org") << false;
}

void TestAllowList::allows()
{
    QFETCH(QStringList, list);
    QFETCH(QByteArray, from);
    QFETCH(bool, expected);
    // The list is built anew from the raw strings for each row. The result is true when any
    // address in the From value matches an entry, as the any-of-several row expects.
    QCOMPARE(AllowList(list).allowsSender(from.toStdString()), expected);
}

VELLMO_TEST_CLASS(TestAllowList);
#include "rules_allowlist.moc"
