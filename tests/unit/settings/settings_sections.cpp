// The file's other sections: what the user decided per server (a trusted certificate, per
// host; the answer about an unencrypted login), and the hosts that spoke TLS, under a key that
// no server name can break, and section
// "window", loaded value by value and saved without touching the settings.
#include "ScratchFiles.h"
#include "SettingsTests.h"
#include "TestClasses.h"
#include "settings/IniFile.h"
#include "settings/ServerDecisions.h"

#include <QTest>

#include <string>

using namespace vellmo;
using namespace vellmo::test;
using namespace vellmo::test::settings;

class TestSettingsSections : public QObject {
    Q_OBJECT

    ScratchDir files;

private slots:
    void initTestCase() { QVERIFY(files.isValid()); }

    // What the user decided per server: kept under a key that no server name can break.
    void serverDecisions_data()
    {
        QTest::addColumn<QByteArray>("server");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("hostKey");
        QTest::newRow("name-and-port") << QByteArray("mail.example.org:995") << QByteArray("mail.example.org:995")
                                       << QByteArray("mail.example.org");
        QTest::newRow("address") << QByteArray("127.0.0.1:110") << QByteArray("127.0.0.1:110") << QByteArray("127.0.0.1");
        QTest::newRow("ipv6") << QByteArray("[::1]:995") << QByteArray("%5B::1%5D:995") << QByteArray("%5B::1%5D");
        QTest::newRow("line-break-equals-bracket")
            << QByteArray("a\nb=c]d:110") << QByteArray("a%0Ab%3Dc%5Dd:110") << QByteArray("a%0Ab%3Dc%5Dd");
        QTest::newRow("blank-and-percent") << QByteArray(" x%:1") << QByteArray("%20x%25:1") << QByteArray("%20x%25");
        QTest::newRow("eight-bit") << QByteArray("m\xc3\xbcller:1") << QByteArray("m%C3%BCller:1")
                                   << QByteArray("m%C3%BCller");
    }
    void serverDecisions()
    {
        QFETCH(QByteArray, server);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, hostKey);

        const std::string name = server.toStdString();
        QCOMPARE(Bytes(decisionKey(name)), key);
        IniFile file(files.freshPath());
        QCOMPARE(trustedCertificate(file, name), std::string());
        QCOMPARE(unencryptedLoginAnswer(file, name), std::optional<bool>());
        trustCertificate(file, name, "AB:CD");
        rememberUnencryptedLoginAnswer(file, name, false);
        QCOMPARE(trustedCertificate(file, name), std::string("AB:CD"));
        QCOMPARE(unencryptedLoginAnswer(file, name), std::optional<bool>(false));
        rememberUnencryptedLoginAnswer(file, name, true);
        QCOMPARE(unencryptedLoginAnswer(file, name), std::optional<bool>(true));
        QCOMPARE(Bytes(readAll(file.fileName())),
                 "[certificates]\n" + hostKey + "=AB:CD\n[unencrypted]\n" + key + "=1\n");
        // Another server has decided nothing.
        QCOMPARE(trustedCertificate(file, "other:1"), std::string());
    }

    // A certificate is trusted for its host: the host's other port (STLS on 110, TLS on 995)
    // takes it without asking again. What older versions kept for one port is still read, and
    // gives way to the host's entry once the user trusts anew.
    void certificateBelongsToTheHost()
    {
        IniFile file(files.fileWith("[certificates]\nold.example:995=11:22\n"));
        QCOMPARE(trustedCertificate(file, "old.example:995"), std::string("11:22"));
        QCOMPARE(trustedCertificate(file, "old.example:110"), std::string());
        QVERIFY(knownTlsServer(file, "old.example:995"));

        trustCertificate(file, "new.example:110", "AB:CD");
        QCOMPARE(trustedCertificate(file, "new.example:995"), std::string("AB:CD"));
        // Trusted anew on the other port: the host's entry holds for both.
        trustCertificate(file, "old.example:110", "33:44");
        QCOMPARE(trustedCertificate(file, "old.example:995"), std::string("33:44"));
        // Trusted anew on the port of the old entry: the old entry goes.
        trustCertificate(file, "old.example:995", "55:66");
        QCOMPARE(trustedCertificate(file, "old.example:110"), std::string("55:66"));
        QCOMPARE(Bytes(readAll(file.fileName())),
                 QByteArray("[certificates]\nold.example:995=\nnew.example=AB:CD\nold.example=55:66\n"));
    }

    // A host that completed TLS is remembered as such, for all its ports.
    void tlsServers()
    {
        IniFile file(files.freshPath());
        QVERIFY(!knownTlsServer(file, "mail.example.org:110"));
        rememberTlsServer(file, "mail.example.org:995");
        QVERIFY(knownTlsServer(file, "mail.example.org:110"));
        QVERIFY(knownTlsServer(file, "mail.example.org:995"));
        QVERIFY(!knownTlsServer(file, "other.example.org:110"));
        QVERIFY(!knownTlsServer(file, "mail.example.org.evil:110"));
        QCOMPARE(Bytes(readAll(file.fileName())), QByteArray("[tls]\nmail.example.org=1\n"));
    }

    // Section "window": what a load gives for each value; anything that does not fit is none.
    void windowSettings_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("geometry");
        QTest::addColumn<QList<int>>("columns");
        QTest::addColumn<QList<int>>("splitter");
        QTest::addColumn<bool>("wrap");
        QTest::addColumn<bool>("source");
        QTest::newRow("older-file-without-section")
            << QByteArray("[settings]\ngetheaders=1\n") << QByteArray() << QList<int>{} << QList<int>{} << true << false;
        QTest::newRow("every-key") << QByteArray("[window]\ngeometry=AdnQywAD+/=\ncolumns=22,55,130,200,150\n"
                                                 "splitter=300,60\nwraplines=0\nsourceview=1\n")
                                   << QByteArray("AdnQywAD+/=") << QList<int>{22, 55, 130, 200, 150}
                                   << QList<int>{300, 60} << false << true;
        QTest::newRow("only-the-source-choice") << QByteArray("[window]\nsourceview=1\n") << QByteArray()
                                                << QList<int>{} << QList<int>{} << true << true;
        QTest::newRow("only-the-preview-pane") << QByteArray("[window]\npreviewpane=1\n") << QByteArray()
                                               << QList<int>{} << QList<int>{} << true << false;
        QTest::newRow("any-letter-case") << QByteArray("[WINDOW]\nWrapLines=0\nColumns=1\nSourceView=1\n")
                                         << QByteArray() << QList<int>{1} << QList<int>{} << false << true;
        QTest::newRow("garbage") << QByteArray("[window]\ngeometry=<b>no</b>\ncolumns=1,,2\nsplitter=-3,4\n"
                                               "wraplines=yes\nsourceview=yes\n")
                                 << QByteArray() << QList<int>{} << QList<int>{} << true << false;
        QTest::newRow("too-large") << QByteArray("[window]\ncolumns=100001,2\nsplitter=99999999999,1\n")
                                   << QByteArray() << QList<int>{} << QList<int>{} << true << false;
        QTest::newRow("trailing-comma") << QByteArray("[window]\ncolumns=1,2,\nsplitter= 1,2\n") << QByteArray()
                                        << QList<int>{} << QList<int>{} << true << false;
        QTest::newRow("keys-in-settings-are-not-window-keys")
            << QByteArray("[settings]\nwraplines=0\ncolumns=1,2\nsourceview=1\n") << QByteArray() << QList<int>{}
            << QList<int>{} << true << false;
    }
    void windowSettings()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, geometry);
        QFETCH(QList<int>, columns);
        QFETCH(QList<int>, splitter);
        QFETCH(bool, wrap);
        QFETCH(bool, source);
        const IniFile file(files.fileWith(content.toStdString()));
        const WindowSettings window = loadWindowSettings(file);
        QCOMPARE(Bytes(window.geometry), geometry);
        QCOMPARE(QList<int>(window.columns.begin(), window.columns.end()), columns);
        QCOMPARE(QList<int>(window.splitter.begin(), window.splitter.end()), splitter);
        QCOMPARE(window.wrapLines, wrap);
        QCOMPARE(window.sourceView, source);
        QCOMPARE(window.previewPane, content.contains("previewpane=1"));
        QCOMPARE(hasWindowSettings(file), content.toLower().contains("[window]"));
    }

    // Saving the window leaves section "settings" byte for byte, before or after it, and
    // comes back as it was saved; saving the settings afterwards leaves section "window".
    void windowSectionLeavesSettingsAlone_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("no-file") << QByteArray();
        QTest::newRow("settings-only") << QByteArray("[settings]\nsaveusername=1\nusername=bob\ngetheaders=1\n");
        QTest::newRow("window-first")
            << QByteArray("[window]\nwraplines=1\n\n[settings]\nsaveusername=0\ngridlines=1\n");
    }
    void windowSectionLeavesSettingsAlone()
    {
        QFETCH(QByteArray, content);
        const std::string path = content.isEmpty() ? files.emptyDirectoryPath() : files.fileWith(content.toStdString());
        IniFile file(path);
        Settings settings;
        settings.saveUser = true;
        settings.user = "bob";
        saveSettings(file, settings);
        const std::string before = readAll(path);
        WindowSettings window;
        window.geometry = "AdnQyw==";
        window.columns = {22, 55, 130, 210, 150};
        window.splitter = {400, 64};
        window.wrapLines = false;
        window.sourceView = true;
        window.previewPane = true;
        saveWindowSettings(file, window);
        const std::string after = readAll(path);
        // The settings section is where it was, as it was.
        const std::size_t settingsAt = before.find("[settings]");
        const std::size_t settingsEnd = before.find("\n[", settingsAt + 1);
        const std::string section = before.substr(settingsAt, settingsEnd == std::string::npos ? std::string::npos
                                                                                                : settingsEnd - settingsAt);
        QVERIFY2(after.find(section) != std::string::npos, after.c_str());
        if (content.isEmpty())
            QCOMPARE(after, before + "[window]\ngeometry=AdnQyw==\ncolumns=22,55,130,210,150\nsplitter=400,64\n"
                                     "wraplines=0\nsourceview=1\npreviewpane=1\n");
        const WindowSettings loaded = loadWindowSettings(file);
        QCOMPARE(loaded.geometry, window.geometry);
        QCOMPARE(loaded.columns, window.columns);
        QCOMPARE(loaded.splitter, window.splitter);
        QCOMPARE(loaded.wrapLines, false);
        QCOMPARE(loaded.sourceView, true);
        QCOMPARE(loaded.previewPane, true);
        QCOMPARE(describe(loadSettings(file)), describe(settings));
        saveSettings(file, settings);
        QCOMPARE(readAll(path), after);
    }

    void unencryptedAnswerOtherValuesAreNoAnswer()
    {
        IniFile file(files.fileWith("[unencrypted]\na:1=yes\nb:1=\nc:1=0\n"));
        QCOMPARE(unencryptedLoginAnswer(file, "a:1"), std::optional<bool>());
        QCOMPARE(unencryptedLoginAnswer(file, "b:1"), std::optional<bool>());
        QCOMPARE(unencryptedLoginAnswer(file, "c:1"), std::optional<bool>(false));
    }
};

VELLMO_TEST_CLASS(TestSettingsSections);

#include "settings_sections.moc"
