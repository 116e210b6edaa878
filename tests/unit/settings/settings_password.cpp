// The stored form of the password: scrambled two characters a byte with a key that starts
// again for every password, every byte round trip, and odd or foreign stored forms.
#include "ScratchFiles.h"
#include "StdStrings.h"
#include "TestClasses.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"

#include <QTest>

#include <string>

using namespace vellmo;
using namespace vellmo::test;

namespace {

std::string allBytes()
{
    std::string bytes;
    for (int code = 0; code < 256; ++code)
        bytes += static_cast<char>(code);
    return bytes;
}

} // namespace

class TestSettingsPassword : public QObject {
    Q_OBJECT

    ScratchDir files;

private slots:
    void initTestCase() { QVERIFY(files.isValid()); }

    void scramble_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("one-character") << QByteArray("A") << QByteArray("*#");
        // A + each key character in turn; the tenth starts the key again.
        QTest::newRow("ten-characters-restart-the-key")
            << QByteArray("AAAAAAAAAA") << QByteArray("*#,,()'%,\").($)\",**#");
        QTest::newRow("highest-byte") << QByteArray("\xff") << QByteArray("6!");
        QTest::newRow("zero-byte") << QByteArray(1, '\0') << QByteArray("&\"");
    }
    void scramble()
    {
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, stored);
        const std::string result = scramblePassword(password.toStdString());
        QCOMPARE(Bytes(result), stored);
        QCOMPARE(result.size(), 2 * static_cast<std::size_t>(password.size()));
        QCOMPARE(Bytes(unscramblePassword(result)), password);
    }

    void tenthCharacterUsesFirstKeyCharacter()
    {
        const std::string password = "0123456789";
        const std::string stored = scramblePassword(password);
        QCOMPARE(stored.size(), std::size_t(20));
        for (const char c : stored)
            QVERIFY(static_cast<unsigned char>(c) >= 33 && static_cast<unsigned char>(c) <= 64);
        const unsigned s = static_cast<unsigned char>('9') + static_cast<unsigned char>(kScrambleKey[0]);
        QCOMPARE(stored[18], static_cast<char>(s / 16 + 33));
        QCOMPARE(stored[19], static_cast<char>(s % 16 + 33));
        // Every call starts at the first key character again.
        QCOMPARE(scramblePassword("9"), stored.substr(18, 2));
    }

    void roundTripOfEveryByte()
    {
        const std::string every = allBytes();
        const std::string stored = scramblePassword(every);
        QCOMPARE(stored.size(), std::size_t(512));
        for (const char c : stored)
            QVERIFY(static_cast<unsigned char>(c) >= 33 && static_cast<unsigned char>(c) <= 64);
        QCOMPARE(Bytes(unscramblePassword(stored)), Bytes(every));

        // And through the file, line breaks and zero bytes included.
        Settings settings;
        settings.savePassword = true;
        settings.password = every;
        IniFile file(files.freshPath());
        saveSettings(file, settings);
        QCOMPARE(Bytes(loadSettings(file).password), Bytes(every));
    }

    void unscrambleOddOrForeign_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("password");
        QTest::newRow("single-character-is-empty") << QByteArray("*") << QByteArray();
        QTest::newRow("odd-length-loses-last") << QByteArray("*#,") << QByteArray("A");
        QTest::newRow("second-pair-uses-second-key-character") << QByteArray("*#,,(") << QByteArray("AA");
        // 33*16 + 33 - 561 - 'Q' = -81, whose low eight bits are 175.
        QTest::newRow("foreign-pair-wraps-to-byte") << QByteArray("!!") << QByteArray("\xaf");
    }
    void unscrambleOddOrForeign()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, password);
        QCOMPARE(Bytes(unscramblePassword(stored.toStdString())), password);

        const std::string path = files.fileWith("[settings]\nsavepassword=1\npassword=" + stored.toStdString() + "\n");
        const Settings loaded = loadSettings(IniFile(path));
        QVERIFY(loaded.savePassword);
        QCOMPARE(Bytes(loaded.password), password);
    }
};

VELLMO_TEST_CLASS(TestSettingsPassword);

#include "settings_password.moc"
