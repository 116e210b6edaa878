// What the user decided per server: a trusted certificate and the answer about an
// unencrypted login, under a key that no server name can break.
#include "ScratchFiles.h"
#include "StdStrings.h"
#include "TestClasses.h"
#include "settings/IniFile.h"
#include "settings/ServerDecisions.h"
#include "settings/Settings.h"

#include <QTest>

#include <string>

using namespace vellmo;
using namespace vellmo::test;

class TestSettingsDecisions : public QObject {
    Q_OBJECT

    ScratchDir files;

private slots:
    void initTestCase() { QVERIFY(files.isValid()); }

    // What the user decided per server: kept under a key that no server name can break.
    void serverDecisions_data()
    {
        QTest::addColumn<QByteArray>("server");
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("name-and-port") << QByteArray("mail.example.org:995") << QByteArray("mail.example.org:995");
        QTest::newRow("address") << QByteArray("127.0.0.1:110") << QByteArray("127.0.0.1:110");
        // Line break, '=' and ']' become %0A, %3D and %5D; letters, digits and ':' stay as they
        // are.
        QTest::newRow("line-break-equals-bracket")
            << QByteArray("a\nb=c]d:110") << QByteArray("a%0Ab%3Dc%5Dd:110");
        QTest::newRow("blank-and-percent") << QByteArray(" x%:1") << QByteArray("%20x%25:1");
        // Eight-bit bytes are written as '%' followed by two uppercase hex digits, one per byte.
        QTest::newRow("eight-bit") << QByteArray("m\xc3\xbcller:1") << QByteArray("m%C3%BCller:1");
    }
    void serverDecisions()
    {
        QFETCH(QByteArray, server);
        QFETCH(QByteArray, key);

        const std::string name = server.toStdString();
        QCOMPARE(Bytes(decisionKey(name)), key);
        IniFile file(files.freshPath());
        // A fresh file holds no certificate and no answer for this server.
        QCOMPARE(trustedCertificate(file, name), std::string());
        QCOMPARE(unencryptedLoginAnswer(file, name), std::optional<bool>());
        trustCertificate(file, name, "AB:CD");
        rememberUnencryptedLoginAnswer(file, name, false);
        QCOMPARE(trustedCertificate(file, name), std::string("AB:CD"));
        QCOMPARE(unencryptedLoginAnswer(file, name), std::optional<bool>(false));
        // A second answer replaces the first in place instead of adding a line.
        rememberUnencryptedLoginAnswer(file, name, true);
        QCOMPARE(unencryptedLoginAnswer(file, name), std::optional<bool>(true));
        // The whole file: one section per kind of decision. The encoded key appears verbatim, and
        // true is stored as 1.
        QCOMPARE(Bytes(readAll(file.fileName())),
                 "[certificates]\n" + key + "=AB:CD\n[unencrypted]\n" + key + "=1\n");
        // Another server has decided nothing.
        QCOMPARE(trustedCertificate(file, "other:1"), std::string());
    }

    void unencryptedAnswerOtherValuesAreNoAnswer()
    {
        // Only "0" is read as false here; "yes" and an empty value both count as no answer.
        IniFile file(files.fileWith("[unencrypted]\na:1=yes\nb:1=\nc:1=0\n"));
        QCOMPARE(unencryptedLoginAnswer(file, "a:1"), std::optional<bool>());
        QCOMPARE(unencryptedLoginAnswer(file, "b:1"), std::optional<bool>());
        QCOMPARE(unencryptedLoginAnswer(file, "c:1"), std::optional<bool>(false));
    }
};

VELLMO_TEST_CLASS(TestSettingsDecisions);

#include "settings_decisions.moc"
