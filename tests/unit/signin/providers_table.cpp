// The providers' table: the rows found by an address's domain in its every spelling, the rows
// found by the server host alone, and what every row holds.
#include "providers/Providers.h"

#include "TestClasses.h"

#include <QTest>
#include <QUrl>

using namespace vellmo;


class TestProvidersTable : public QObject {
    Q_OBJECT

private slots:
    void byDomain_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("provider"); // empty: none
        QTest::addColumn<QString>("server");
        QTest::newRow("gmail") << "bob@gmail.com" << "Gmail" << "pop.gmail.com:995";
        QTest::newRow("googlemail") << "bob@googlemail.com" << "Gmail" << "pop.gmail.com:995";
        QTest::newRow("outlook") << "bob@outlook.com" << "Outlook.com" << "outlook.office365.com:995";
        QTest::newRow("hotmail-uk") << "bob@hotmail.co.uk" << "Outlook.com" << "outlook.office365.com:995";
        QTest::newRow("msn") << "bob@msn.com" << "Outlook.com" << "outlook.office365.com:995";
        QTest::newRow("yahoo") << "bob@yahoo.com" << "Yahoo Mail" << "pop.mail.yahoo.com:995";
        QTest::newRow("ymail") << "bob@ymail.com" << "Yahoo Mail" << "pop.mail.yahoo.com:995";
        QTest::newRow("gmx-de") << "bob@gmx.de" << "GMX" << "pop.gmx.net:995";
        QTest::newRow("gmx-ch") << "bob@gmx.ch" << "GMX" << "pop.gmx.net:995";
        QTest::newRow("gmx-com") << "bob@gmx.com" << "GMX" << "pop.gmx.com:995";
        QTest::newRow("fastmail-fm") << "bob@fastmail.fm" << "Fastmail" << "pop.fastmail.com:995";
        QTest::newRow("icloud") << "bob@icloud.com" << "iCloud Mail" << "";
        QTest::newRow("me") << "bob@me.com" << "iCloud Mail" << "";
        QTest::newRow("proton") << "bob@pm.me" << "Proton Mail" << "";
        QTest::newRow("letter-case") << "Bob@GMail.COM" << "Gmail" << "pop.gmail.com:995";
        QTest::newRow("trailing-dot") << "bob@outlook.com." << "Outlook.com" << "outlook.office365.com:995";
        QTest::newRow("blanks") << "bob@ gmx.net " << "GMX" << "pop.gmx.net:995";
        QTest::newRow("last-at") << "\"a@b\"@yahoo.de" << "Yahoo Mail" << "pop.mail.yahoo.com:995";
        QTest::newRow("unknown") << "bob@example.org" << "" << "";
        QTest::newRow("subdomain") << "bob@mail.gmail.com" << "" << "";
        QTest::newRow("prefix-only") << "bob@gmail.co" << "" << "";
        QTest::newRow("no-at") << "gmail.com" << "" << "";
        QTest::newRow("nothing-after-at") << "bob@" << "" << "";
        QTest::newRow("two-dots") << "bob@gmail..com" << "" << "";
    }

    void byDomain()
    {
        QFETCH(QString, address);
        QFETCH(QString, provider);
        QFETCH(QString, server);
        const Provider *row = providerForDomain(addressDomain(address));
        QCOMPARE(row ? row->name : QString(), provider);
        if (row)
            QCOMPARE(row->serverField(), server);
    }

    // A domain in Unicode reads as its ACE form, and the ACE form as itself.
    void internationalDomains()
    {
        QCOMPARE(addressDomain(QStringLiteral("anna@bücher.example")), QStringLiteral("xn--bcher-kva.example"));
        QCOMPARE(addressDomain(QStringLiteral("anna@XN--BCHER-KVA.example.")), QStringLiteral("xn--bcher-kva.example"));
        QCOMPARE(normalisedDomain(QStringLiteral("GMAIL.com.")), QStringLiteral("gmail.com"));
        QVERIFY(addressDomain(QStringLiteral("anna@exa mple.org")).isEmpty());
        QVERIFY(addressDomain(QStringLiteral("anna@example.org\r\nx")).isEmpty());
    }

    void byServer_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("provider");
        QTest::newRow("gmail-on-its-server") << "pop.gmail.com" << "gmail.com" << "Gmail";
        QTest::newRow("workspace") << "pop.gmail.com" << "example.org" << "Google Workspace";
        QTest::newRow("workspace-letter-case") << "POP.Gmail.com." << "example.org" << "Google Workspace";
        QTest::newRow("outlook-on-its-server") << "outlook.office365.com" << "hotmail.de" << "Outlook.com";
        QTest::newRow("microsoft-365") << "outlook.office365.com" << "example.org" << "Microsoft 365";
        QTest::newRow("microsoft-365-no-address") << "outlook.office365.com" << "" << "Microsoft 365";
        QTest::newRow("other-server") << "pop.example.org" << "gmail.com" << "";
        QTest::newRow("gmx-server-alone") << "pop.gmx.net" << "example.org" << "";
        QTest::newRow("nothing") << "" << "example.org" << "";
    }

    void byServer()
    {
        QFETCH(QString, host);
        QFETCH(QString, domain);
        QFETCH(QString, provider);
        const Provider *row = providerForServer(host, domain);
        QCOMPARE(row ? row->name : QString(), provider);
    }

    // Every row: a name, a help page on https, domains in the form looked up, a server on
    // 995 with TLS where POP3 is offered, and endpoints on https for OAuth2.
    void rowsAreWhole()
    {
        QStringList seen;
        for (const Provider &row : providers()) {
            QVERIFY(!row.name.isEmpty());
            QVERIFY2(QUrl(row.helpUrl).scheme() == QLatin1String("https") && QUrl(row.helpUrl).isValid(),
                     qPrintable(row.helpUrl));
            QVERIFY(!row.firstSteps.isEmpty());
            for (const QString &domain : row.domains) {
                QCOMPARE(normalisedDomain(domain), domain);
                QVERIFY2(!seen.contains(domain), qPrintable(domain));
                seen.append(domain);
            }
            if (!row.offersPop3()) {
                QVERIFY(row.signIn.empty());
                QVERIFY(row.firstSteps.contains(QLatin1String("no POP3")));
                continue;
            }
            QCOMPARE(row.port, std::uint16_t(995));
            QCOMPARE(row.security, Security::Tls);
            QVERIFY(!row.signIn.empty());
            const bool oauth = std::find(row.signIn.begin(), row.signIn.end(), SignInMethod::OAuth2) != row.signIn.end();
            QCOMPARE(!row.oauth.isEmpty(), oauth);
            if (oauth) {
                QVERIFY(row.oauth.authorization.startsWith(QLatin1String("https://")));
                QVERIFY(row.oauth.token.startsWith(QLatin1String("https://")));
                QVERIFY(!row.oauth.scopes.isEmpty());
                QVERIFY((QStringList{"google", "microsoft"}.contains(row.oauth.client)));
            }
        }
    }

    void signIn_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<SignInMethod>("method");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QStringList>("scopes");
        QTest::addColumn<QString>("client");
        const QStringList microsoftScopes{"https://outlook.office.com/POP.AccessAsUser.All", "offline_access"};
        QTest::newRow("gmail") << "gmail.com" << SignInMethod::Password << "https://oauth2.googleapis.com/token"
                               << QStringList{"https://mail.google.com/"} << "google";
        QTest::newRow("outlook") << "live.com" << SignInMethod::OAuth2
                                 << "https://login.microsoftonline.com/consumers/oauth2/v2.0/token" << microsoftScopes
                                 << "microsoft";
        QTest::newRow("yahoo") << "yahoo.com" << SignInMethod::Password << "" << QStringList{} << "";
    }

    void signIn()
    {
        QFETCH(QString, domain);
        QFETCH(SignInMethod, method);
        QFETCH(QString, token);
        QFETCH(QStringList, scopes);
        QFETCH(QString, client);
        const Provider *row = providerForDomain(domain);
        QVERIFY(row);
        QCOMPARE(row->suggestedSignIn(), method);
        QCOMPARE(row->oauth.token, token);
        QCOMPARE(row->oauth.scopes, scopes);
        QCOMPARE(row->oauth.client, client);
    }

    void microsoft365UsesTheOrganisationsTenant()
    {
        const Provider *row = providerForServer(QStringLiteral("outlook.office365.com"), QStringLiteral("example.org"));
        QVERIFY(row);
        QCOMPARE(row->oauth.authorization,
                 QStringLiteral("https://login.microsoftonline.com/organizations/oauth2/v2.0/authorize"));
        QVERIFY(row->firstSteps.contains(QLatin1String("administrator")));
    }
};

VELLMO_TEST_CLASS(TestProvidersTable);
#include "providers_table.moc"
