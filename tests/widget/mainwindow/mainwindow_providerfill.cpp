// What the window does with an address typed as user name: the table's server and security
// filled in as the address is typed, taken back when the address changes, a server the user
// typed kept, the DNS asked for other domains once the field is left, the note and its link,
// and the sign-in the provider wants offered.
#include "ui/main/ProviderFill.h"

#include "FakeServerWindow.h"
#include "FakeSrvResolver.h"
#include "TestClasses.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

using namespace vellmo;
using namespace vellmo::test;

namespace {

// The window, its DNS answered by the test.
struct ProviderWindow : FakeServerWindow {
    ProviderWindow()
    {
        fillFromAddress = form->findChild<ProviderFill *>();
        if (!fillFromAddress)
            qFatal("no ProviderFill");
        auto owned = std::make_unique<FakeSrvResolver>();
        dns = owned.get();
        fillFromAddress->discovery().setResolver(std::move(owned));
    }

    // Typed into a field as the user types, with the focus in it.
    void type(const char *field, const QString &text)
    {
        edit(field)->setFocus();
        QTest::keyClicks(edit(field), text);
    }
    // The focus leaves the user field.
    void leaveUser() { edit("passwordEdit")->setFocus(); }
    void erase(const char *field, int count)
    {
        edit(field)->setFocus();
        for (int i = 0; i < count; ++i)
            QTest::keyClick(edit(field), Qt::Key_Backspace);
    }
    QString serverText() const { return edit("serverEdit")->text(); }
    QString security() const { return get<QComboBox>("securityBox")->currentText(); }
    QLabel *note() const { return get<QLabel>("providerNote"); }

    ProviderFill *fillFromAddress = nullptr;
    FakeSrvResolver *dns = nullptr;
};

} // namespace

class TestProviderFillWindow : public QObject {
    Q_OBJECT

private slots:
    void tableFillsServer_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("link");
        QTest::newRow("outlook") << "name@outlook.com" << "outlook.office365.com:995" << "https://support.microsoft.com/office/"
                                                             "pop-imap-and-smtp-settings-for-outlook-com-d088b986-291d-42b8-9564-9c414e2aa040";
        QTest::newRow("gmail") << "name@gmail.com" << "pop.gmail.com:995" << "https://support.google.com/mail/answer/7104828";
        QTest::newRow("gmx-letter-case") << "Name@GMX.DE" << "pop.gmx.net:995" << "https://hilfe.gmx.net/";
    }

    void tableFillsServer()
    {
        QFETCH(QString, address);
        QFETCH(QString, server);
        QFETCH(QString, link);
        ProviderWindow w;
        QVERIFY(!w.note()->isVisible());
        w.type("userEdit", address);
        QCOMPARE(w.serverText(), server);
        QCOMPARE(w.security(), QStringLiteral("TLS"));
        QVERIFY(w.note()->isVisible());
        QCOMPARE(w.note()->accessibleName(), QStringLiteral("Provider note"));
        QVERIFY(w.note()->text().contains(QStringLiteral("<a href=\"") + link + QStringLiteral("\">") + QUrl(link).host()
                                          + QStringLiteral("</a>")));
        QCOMPARE(w.note()->toolTip(), link);
        QVERIFY(w.note()->accessibleDescription().contains(link));
        // Known domains ask no DNS, not even when the field is left.
        w.leaveUser();
        QVERIFY(w.dns->asked.isEmpty());
        QCOMPARE(w.serverText(), server);
    }

    void typedServerKept()
    {
        ProviderWindow w;
        w.type("serverEdit", QStringLiteral("pop.example.org"));
        w.type("userEdit", QStringLiteral("name@outlook.com"));
        w.leaveUser();
        QCOMPARE(w.serverText(), QStringLiteral("pop.example.org"));
        QCOMPARE(w.security(), QStringLiteral("None"));
        QVERIFY(w.dns->asked.isEmpty());
    }

    // The fill follows the address while it is the window's own, and goes with it.
    void fillFollowsAddress()
    {
        ProviderWindow w;
        w.type("userEdit", QStringLiteral("name@gmx.de"));
        QCOMPARE(w.serverText(), QStringLiteral("pop.gmx.net:995"));
        w.erase("userEdit", 2);
        QVERIFY(w.serverText().isEmpty());
        QCOMPARE(w.security(), QStringLiteral("None"));
        QVERIFY(!w.note()->isVisible());
        w.type("userEdit", QStringLiteral("com"));
        QCOMPARE(w.serverText(), QStringLiteral("pop.gmx.com:995"));
        // Once the user changes the server, it is theirs.
        w.type("serverEdit", QStringLiteral("0"));
        w.erase("userEdit", 3);
        QCOMPARE(w.serverText(), QStringLiteral("pop.gmx.com:9950"));
        QCOMPARE(w.security(), QStringLiteral("TLS"));
    }

    // Fields the settings or a program fill fill nothing.
    void onlyTypingFills()
    {
        ProviderWindow w;
        w.fill(QStringLiteral("name@outlook.com"), QStringLiteral("secret"), QString());
        QVERIFY(w.serverText().isEmpty());
        QVERIFY(!w.note()->isVisible());
    }

    void dnsFillsOtherDomains_data()
    {
        QTest::addColumn<QString>("typedMeanwhile"); // into the server field, before the answer
        QTest::addColumn<QString>("server");
        QTest::newRow("filled") << "" << "mail.example.org:995";
        QTest::newRow("typed-server-kept") << "pop.example.net" << "pop.example.net";
    }

    void dnsFillsOtherDomains()
    {
        QFETCH(QString, typedMeanwhile);
        QFETCH(QString, server);
        ProviderWindow w;
        w.type("userEdit", QStringLiteral("name@Example.org"));
        // Nothing is asked while the address is typed, only once the field is left.
        QVERIFY(w.dns->asked.isEmpty());
        QVERIFY(w.serverText().isEmpty());
        w.leaveUser();
        QCOMPARE(w.dns->asked, (QStringList{"_pop3s._tcp.example.org", "_pop3._tcp.example.org"}));
        if (!typedMeanwhile.isEmpty())
            w.type("serverEdit", typedMeanwhile);
        w.dns->answer(QStringLiteral("_pop3._tcp.example.org"), {{QStringLiteral("plain.example.org"), 110, 0, 0}});
        w.dns->answer(QStringLiteral("_pop3s._tcp.example.org"), {{QStringLiteral("mail.example.org"), 995, 0, 0}});
        QCOMPARE(w.serverText(), server);
        QCOMPARE(w.security(), typedMeanwhile.isEmpty() ? QStringLiteral("TLS") : QStringLiteral("None"));
        QCOMPARE(w.note()->isVisible(), typedMeanwhile.isEmpty());
        if (typedMeanwhile.isEmpty()) {
            QCOMPARE(w.note()->textFormat(), Qt::PlainText);
            QVERIFY(w.note()->text().contains(QLatin1String("DNS")));
        }
    }

    // An answer for an address no longer in the field fills nothing.
    void dnsAnswerForFormerAddressDropped()
    {
        ProviderWindow w;
        w.type("userEdit", QStringLiteral("name@example.org"));
        w.leaveUser();
        w.type("userEdit", QStringLiteral("x"));
        w.dns->answer(QStringLiteral("_pop3s._tcp.example.org"), {{QStringLiteral("mail.example.org"), 995, 0, 0}});
        QVERIFY(w.serverText().isEmpty());
    }

    void noPop3Provider_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("name");
        QTest::newRow("icloud") << "name@icloud.com" << "iCloud Mail";
        QTest::newRow("proton") << "name@proton.me" << "Proton Mail";
    }

    void noPop3Provider()
    {
        QFETCH(QString, address);
        QFETCH(QString, name);
        ProviderWindow w;
        w.type("userEdit", address);
        w.leaveUser();
        QVERIFY(w.serverText().isEmpty());
        QCOMPARE(w.security(), QStringLiteral("None"));
        QVERIFY(w.dns->asked.isEmpty());
        QVERIFY(w.note()->isVisible());
        QVERIFY(w.note()->text().contains(name + QStringLiteral(" offers no POP3")));
    }

    // The sign-in the provider wants, by the address or by the server the user typed.
    void signInSuggested_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<bool>("oauth");
        QTest::addColumn<QString>("authorization");
        QTest::newRow("outlook") << "name@hotmail.co.uk" << "" << "Outlook.com" << true
                                 << "https://login.microsoftonline.com/consumers/oauth2/v2.0/authorize";
        QTest::newRow("microsoft-365") << "name@example.org" << "outlook.office365.com:995" << "Microsoft 365" << true
                                       << "https://login.microsoftonline.com/organizations/oauth2/v2.0/authorize";
        QTest::newRow("workspace") << "name@example.org" << "pop.gmail.com" << "Google Workspace" << true
                                   << "https://accounts.google.com/o/oauth2/v2/auth";
        QTest::newRow("yahoo") << "name@yahoo.com" << "" << "Yahoo Mail" << false << "";
    }

    // OAuth2 chosen before a Gmail address is typed stays: Gmail takes it as well as an app
    // password. An address at Outlook.com, which takes OAuth2 only, turns Password into OAuth2.
    void chosenSignInKeptWhereProviderTakesIt_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("shown");
        QTest::newRow("gmail-oauth2") << "OAuth2" << "name@gmail.com" << "OAuth2";
        QTest::newRow("gmail-password") << "Password" << "name@gmail.com" << "Password";
        QTest::newRow("outlook-password") << "Password" << "name@outlook.com" << "OAuth2";
        QTest::newRow("yahoo-oauth2") << "OAuth2" << "name@yahoo.com" << "Password";
    }
    void chosenSignInKeptWhereProviderTakesIt()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, address);
        QFETCH(QString, shown);
        ProviderWindow w;
        w.get<QComboBox>("signInBox")->setCurrentText(chosen);
        w.type("userEdit", address);
        QCOMPARE(w.get<QComboBox>("signInBox")->currentText(), shown);
    }

    void signInSuggested()
    {
        QFETCH(QString, address);
        QFETCH(QString, server);
        QFETCH(QString, provider);
        QFETCH(bool, oauth);
        QFETCH(QString, authorization);
        ProviderWindow w;
        QSignalSpy suggested(w.fillFromAddress, &ProviderFill::signInSuggested);
        w.type("userEdit", address);
        w.leaveUser();
        if (!server.isEmpty())
            w.type("serverEdit", server);
        QVERIFY(!suggested.isEmpty());
        const auto last = suggested.last().at(0).value<SignInSuggestion>();
        QCOMPARE(last, w.fillFromAddress->suggestion());
        QCOMPARE(last.provider, provider);
        QCOMPARE(last.method == SignInMethod::OAuth2, oauth);
        QCOMPARE(last.oauth.authorization, authorization);
        QCOMPARE(w.get<QComboBox>("signInBox")->currentText(), oauth ? QStringLiteral("OAuth2") : QStringLiteral("Password"));
        QVERIFY(w.note()->isVisible());
        // The address removed, no provider is left to suggest.
        w.edit("userEdit")->selectAll();
        w.erase("userEdit", 1);
        if (!server.isEmpty()) {
            w.edit("serverEdit")->selectAll();
            w.type("serverEdit", QStringLiteral("x"));
        }
        QCOMPARE(suggested.last().at(0).value<SignInSuggestion>().provider, QString());
        // No provider: the choice stays the user's.
        QCOMPARE(w.get<QComboBox>("signInBox")->currentText(), oauth ? QStringLiteral("OAuth2") : QStringLiteral("Password"));
        QCOMPARE(suggested.last().at(0).value<SignInSuggestion>().method, SignInMethod::Password);
    }
};

VELLMO_TEST_CLASS(TestProviderFillWindow);
#include "mainwindow_providerfill.moc"
