// The settings section, value by value: what a save writes line by line and a load gives
// back, ticked boxes and what is kept without them, flags as numbers, values with any text,
// the file's default place and the connection's Security choice.
#include "ScratchFiles.h"
#include "SettingsTests.h"
#include "TestClasses.h"
#include "settings/OAuthClients.h"

#include <QTest>

#include <string>

using namespace vellmo;
using namespace vellmo::test;
using namespace vellmo::test::settings;

class TestSettingsValues : public QObject {
    Q_OBJECT

    ScratchDir files;

private slots:
    void initTestCase() { QVERIFY(files.isValid()); }

    void firstStartWithoutFile()
    {
        const std::string path = files.freshPath();
        const IniFile file(path);
        QCOMPARE(describe(loadSettings(file)), describe(Settings{}));
        QCOMPARE(describe(Settings{}), QByteArray("saveUser=0 user=[] savePassword=0 password=[] saveServer=0 "
                                                  "server=[] getHeaders=0 gridLines=0"));
        QVERIFY(!QFile::exists(QString::fromStdString(path)));
        QVERIFY(!QDir(directoryOf(path)).exists());
    }

    void savedLines_data()
    {
        QTest::addColumn<bool>("user");
        QTest::addColumn<bool>("pass");
        QTest::addColumn<bool>("server");
        QTest::addColumn<bool>("headers");
        QTest::addColumn<bool>("grid");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("username-and-server-ticked")
            << true << false << true << true << false << QByteArray("s3cret")
            << QByteArray("[settings]\nsaveusername=1\nusername=alice\nsavepassword=0\npassword=\n"
                          "saveserver=1\nserver=pop.example.com:110\ngetheaders=1\ngridlines=0\n");
        QTest::newRow("nothing-ticked-keeps-no-values")
            << false << false << false << false << true << QByteArray("s3cret")
            << QByteArray("[settings]\nsaveusername=0\nsavepassword=0\npassword=\nsaveserver=0\n"
                          "getheaders=0\ngridlines=1\n");
        QTest::newRow("password-ticked-is-scrambled")
            << false << true << false << false << false << QByteArray("A")
            << QByteArray("[settings]\nsaveusername=0\nsavepassword=1\npassword=*#\nsaveserver=0\n"
                          "getheaders=0\ngridlines=0\n");
        QTest::newRow("ticked-empty-password-is-empty-value")
            << false << true << false << false << false << QByteArray()
            << QByteArray("[settings]\nsaveusername=0\nsavepassword=1\npassword=\nsaveserver=0\n"
                          "getheaders=0\ngridlines=0\n");
        QTest::newRow("everything-ticked")
            << true << true << true << true << true << QByteArray("AA")
            << QByteArray("[settings]\nsaveusername=1\nusername=alice\nsavepassword=1\npassword=*#,,\n"
                          "saveserver=1\nserver=pop.example.com:110\ngetheaders=1\ngridlines=1\n");
    }
    void savedLines()
    {
        QFETCH(bool, user);
        QFETCH(bool, pass);
        QFETCH(bool, server);
        QFETCH(bool, headers);
        QFETCH(bool, grid);
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, expected);

        Settings settings;
        settings.saveUser = user;
        settings.user = "alice";
        settings.savePassword = pass;
        settings.password = password.toStdString();
        settings.saveServer = server;
        settings.server = "pop.example.com:110";
        settings.getHeaders = headers;
        settings.gridLines = grid;

        IniFile file(files.freshPath());
        saveSettings(file, settings);
        QCOMPARE(Bytes(readAll(file.fileName())), expected);

        // What was not kept loads as empty.
        Settings kept = settings;
        if (!user)
            kept.user.clear();
        if (!pass)
            kept.password.clear();
        if (!server)
            kept.server.clear();
        QCOMPARE(describe(loadSettings(file)), describe(kept));
    }

    void passwordRemovedWhenBoxCleared()
    {
        Settings settings;
        settings.savePassword = true;
        settings.password = "hunter2";
        IniFile file(files.freshPath());
        saveSettings(file, settings);
        QCOMPARE(file.readString("settings", "password", "?"), scramblePassword("hunter2"));
        QCOMPARE(loadSettings(file).password, std::string("hunter2"));

        settings.savePassword = false;
        saveSettings(file, settings);
        QCOMPARE(file.readString("settings", "savepassword", "?"), std::string("0"));
        QCOMPARE(file.readString("settings", "password", "?"), std::string());
        QVERIFY(readAll(file.fileName()).find(scramblePassword("hunter2")) == std::string::npos);

        const Settings loaded = loadSettings(file);
        QVERIFY(!loaded.savePassword);
        QCOMPARE(loaded.password, std::string());
    }

    void valueKeptWhenBoxCleared_data()
    {
        QTest::addColumn<bool>("server"); // the server field, else the user name
        QTest::newRow("server") << true;
        QTest::newRow("username") << false;
    }
    void valueKeptWhenBoxCleared()
    {
        QFETCH(bool, server);
        const std::string key = server ? "server" : "username";
        const auto set = [server](Settings &s, bool keep, const std::string &value) {
            (server ? s.saveServer : s.saveUser) = keep;
            (server ? s.server : s.user) = value;
        };

        Settings settings;
        set(settings, true, "first");
        IniFile file(files.freshPath());
        saveSettings(file, settings);

        set(settings, false, "second");
        saveSettings(file, settings);
        QCOMPARE(file.readString("settings", "save" + key, "?"), std::string("0"));
        QCOMPARE(file.readString("settings", key, "?"), std::string("first"));

        // The kept value comes back although its box is cleared.
        const Settings loaded = loadSettings(file);
        QCOMPARE(server ? loaded.saveServer : loaded.saveUser, false);
        QCOMPARE(server ? loaded.server : loaded.user, std::string("first"));
        QCOMPARE(server ? loaded.user : loaded.server, std::string());
    }

    void readFlag_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("defaultValue");
        QTest::addColumn<bool>("expected");
        QTest::newRow("one") << QByteArray("getheaders=1") << false << true;
        QTest::newRow("two") << QByteArray("getheaders=2") << false << true;
        QTest::newRow("minus-one") << QByteArray("getheaders=-1") << false << true;
        QTest::newRow("hex-one") << QByteArray("getheaders=0x1") << false << true;
        QTest::newRow("dollar-hex-zero") << QByteArray("getheaders=$0") << true << false;
        QTest::newRow("leading-blanks") << QByteArray("getheaders=  1") << false << true;
        QTest::newRow("zero") << QByteArray("getheaders=0") << true << false;
        QTest::newRow("word-falls-back") << QByteArray("getheaders=yes") << false << false;
        QTest::newRow("word-falls-back-to-given-default") << QByteArray("getheaders=yes") << true << true;
        QTest::newRow("trailing-blank-is-no-number") << QByteArray("getheaders=1 ") << false << false;
        QTest::newRow("empty-value") << QByteArray("getheaders=") << false << false;
        QTest::newRow("empty-value-gives-default") << QByteArray("getheaders=") << true << true;
        QTest::newRow("missing") << QByteArray("other=1") << false << false;
        QTest::newRow("missing-gives-default") << QByteArray("other=1") << true << true;
    }
    void readFlag()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, defaultValue);
        QFETCH(bool, expected);
        const IniFile file(files.fileWith("[settings]\n" + line.toStdString() + "\n"));
        QCOMPARE(vellmo::readFlag(file, "getheaders", defaultValue), expected);
    }

    // Any number other than 0 is a ticked box, and is saved back as "1".
    void flagSavedBackAsOne_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("two") << QByteArray("2");
        QTest::newRow("hex-one") << QByteArray("0x1");
        QTest::newRow("dollar-hex") << QByteArray("$10");
        QTest::newRow("minus-one") << QByteArray("-1");
    }
    void flagSavedBackAsOne()
    {
        QFETCH(QByteArray, value);
        IniFile file(files.fileWith("[settings]\ngridlines=" + value.toStdString() + "\n"));
        const Settings settings = loadSettings(file);
        QVERIFY(settings.gridLines);
        QVERIFY(!settings.getHeaders);
        saveSettings(file, settings);
        QCOMPARE(readAll(file.fileName()), std::string("[settings]\ngridlines=1\nsaveusername=0\nsavepassword=0\n"
                                                       "password=\nsaveserver=0\ngetheaders=0\n"));
    }

    void valuesSurviveUnchanged_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("commas") << QByteArray("a,b,,c");
        QTest::newRow("double-quotes") << QByteArray("\"quoted\"");
        QTest::newRow("single-quotes") << QByteArray("'x'");
        QTest::newRow("equals-signs") << QByteArray("a=b==c=");
        QTest::newRow("leading-and-trailing-blanks") << QByteArray("  pop.example.com \t ");
        QTest::newRow("semicolon-and-brackets") << QByteArray("; [settings] #");
        QTest::newRow("backslashes") << QByteArray("C:\\x\\n");
        QTest::newRow("eight-bit") << QByteArray("caf\xe9 \xff");
        QTest::newRow("only-blanks") << QByteArray("   ");
    }
    void valuesSurviveUnchanged()
    {
        QFETCH(QByteArray, value);
        Settings settings;
        settings.saveUser = true;
        settings.saveServer = true;
        settings.user = value.toStdString();
        settings.server = value.toStdString();
        IniFile file(files.freshPath());
        saveSettings(file, settings);
        const std::string written = readAll(file.fileName());
        QVERIFY(written.find("\nusername=" + value.toStdString() + "\n") != std::string::npos);
        QVERIFY(written.find("\nserver=" + value.toStdString() + "\n") != std::string::npos);

        // A second save replaces the lines with the same text again.
        saveSettings(file, settings);
        QCOMPARE(readAll(file.fileName()), written);
        const Settings loaded = loadSettings(file);
        QCOMPARE(Bytes(loaded.user), value);
        QCOMPARE(Bytes(loaded.server), value);
    }

    void defaultPath_data()
    {
        QTest::addColumn<QByteArray>("config"); // "<unset>" for no variable
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("config-home-set") << QByteArray("/cfg/here") << QByteArray("/cfg/here/vellmo/Vellmo.ini");
        QTest::newRow("config-home-unset") << QByteArray("<unset>") << QByteArray("/home/u/.config/vellmo/Vellmo.ini");
        QTest::newRow("config-home-empty") << QByteArray("") << QByteArray("/home/u/.config/vellmo/Vellmo.ini");
        QTest::newRow("config-home-relative") << QByteArray("cfg") << QByteArray("/home/u/.config/vellmo/Vellmo.ini");
    }
    void defaultPath()
    {
        QFETCH(QByteArray, config);
        QFETCH(QByteArray, expected);
        const QByteArray oldHome = qgetenv("HOME");
        const bool hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", "/home/u");
        if (config == "<unset>")
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", config);
        const std::string path = defaultSettingsPath();
        qputenv("HOME", oldHome);
        if (hadConfig)
            qputenv("XDG_CONFIG_HOME", oldConfig);
        else
            qunsetenv("XDG_CONFIG_HOME");
        QCOMPARE(Bytes(path), expected);
    }

    // The connection's protection and how the account signs in: an older file without the
    // key reads as the default, and the default choice adds no key to a file that has none.
    void choice_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("loaded");
        QTest::addColumn<QByteArray>("saved"); ///< the choice saved again: its line, or none
        QTest::newRow("older-file-without-key")
            << QByteArray("security") << QByteArray("[settings]\ngetheaders=1\n") << QByteArray("automatic")
            << QByteArray();
        QTest::newRow("tls") << QByteArray("security") << QByteArray("[settings]\nsecurity=tls\n")
                             << QByteArray("tls") << QByteArray("security=tls\n");
        QTest::newRow("any-letter-case") << QByteArray("security") << QByteArray("[settings]\nsecurity=STLS\n")
                                         << QByteArray("stls") << QByteArray("security=stls\n");
        QTest::newRow("none") << QByteArray("security") << QByteArray("[settings]\nsecurity=none\n")
                              << QByteArray("none") << QByteArray("security=none\n");
        QTest::newRow("unknown-value-is-automatic")
            << QByteArray("security") << QByteArray("[settings]\nsecurity=ssl3\n") << QByteArray("automatic")
            << QByteArray("security=automatic\n");
        QTest::newRow("sign-in-older-file") << QByteArray("signin") << QByteArray("[settings]\nsecurity=tls\n")
                                            << QByteArray("password") << QByteArray();
        QTest::newRow("sign-in-oauth2") << QByteArray("signin") << QByteArray("[settings]\nsignin=OAuth2\n")
                                        << QByteArray("oauth2") << QByteArray("signin=oauth2\n");
        QTest::newRow("sign-in-password-kept")
            << QByteArray("signin") << QByteArray("[settings]\nsignin=password\n") << QByteArray("password")
            << QByteArray("signin=password\n");
        QTest::newRow("sign-in-unknown-is-password")
            << QByteArray("signin") << QByteArray("[settings]\nsignin=kerberos\n") << QByteArray("password")
            << QByteArray("signin=password\n");
    }
    void choice()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, loaded);
        QFETCH(QByteArray, saved);

        IniFile file(files.fileWith(before.toStdString()));
        const Settings settings = loadSettings(file);
        QCOMPARE(Bytes(key == "security" ? settings.security : settings.signIn), loaded);
        saveSettings(file, settings);
        const std::string after = readAll(file.fileName());
        const std::size_t at = after.find(key.toStdString() + "=");
        QCOMPARE(at == std::string::npos ? QByteArray() : Bytes(after.substr(at, after.find('\n', at) + 1 - at)), saved);
    }

    // The clients registered with the providers, by the provider's id; the endpoints count only
    // for a server of one's own.
    void oauthClients()
    {
        const IniFile file(files.fileWith("[settings]\nsignin=oauth2\n[oauth2]\nGoogle.ClientId=123.apps\n"
                                          "google.clientsecret=GOCSPX-x\nmicrosoft.clientid=0000-1111\n"
                                          "microsoft.tokenurl=https://evil.example/token\n"
                                          "custom.clientid=vellmo\ncustom.authorizationurl=https://id.example/auth\n"
                                          "custom.tokenurl=https://id.example/token\ncustom.scopes=pop3 offline\n"));
        const OAuthClient google = loadOAuthClient(file, "google");
        QCOMPARE(Bytes(google.clientId), QByteArray("123.apps"));
        QCOMPARE(Bytes(google.clientSecret), QByteArray("GOCSPX-x"));
        const OAuthClient microsoft = loadOAuthClient(file, "microsoft");
        QCOMPARE(Bytes(microsoft.clientId), QByteArray("0000-1111"));
        QVERIFY(microsoft.clientSecret.empty());
        QVERIFY(microsoft.tokenUrl.empty());
        const OAuthClient custom = loadOAuthClient(file, "custom");
        QCOMPARE(Bytes(custom.authorizationUrl), QByteArray("https://id.example/auth"));
        QCOMPARE(Bytes(custom.tokenUrl), QByteArray("https://id.example/token"));
        QCOMPARE(Bytes(custom.scopes), QByteArray("pop3 offline"));
        QVERIFY(!loadOAuthClient(file, "yahoo").isRegistered());
    }
};

VELLMO_TEST_CLASS(TestSettingsValues);

#include "settings_values.moc"
