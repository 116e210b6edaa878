// The settings file on real files: what a save writes line by line, what a load gives back,
// the stored form of the password, and how often a save touches the disk.
#include "decode/Exceptions.h"
#include "settings/IniFile.h"
#include "settings/ServerDecisions.h"
#include "settings/Settings.h"

#include "FileSystemProbes.h"
#include "ScratchFiles.h"
#include "StdStrings.h"

#include <QTest>

#include <string>

using namespace vellmo;
using namespace vellmo::test;

namespace {

// Builds a 256-byte string holding each byte value from 0 through 255 once, in ascending order, so
// the zero byte, line breaks and every byte above 127 are all present; roundTripOfEveryByte sends
// it through the scrambler on its own and then through a saved file.
std::string allBytes()
{
    std::string bytes;
    for (int code = 0; code < 256; ++code)
        bytes += static_cast<char>(code);
    return bytes;
}

// The settings as one line, for comparing whole loads.
QByteArray describe(const Settings &s)
{
    // Booleans print as 1 or 0, so a whole Settings compares as one QByteArray and a failing
    // QCOMPARE shows which field differs. The security field is not part of this line, so tests
    // that care about it check settings.security directly.
    const auto flag = [](bool on) { return on ? QByteArray("1") : QByteArray("0"); };
    // The password goes out as hex so that zero bytes or line breaks in it still give one exact,
    // printable line; user and server stay raw inside brackets, which keeps blanks at their ends
    // visible.
    return "saveUser=" + flag(s.saveUser) + " user=[" + Bytes(s.user) + "] savePassword=" + flag(s.savePassword)
           + " password=[" + Bytes(s.password).toHex() + "] saveServer=" + flag(s.saveServer) + " server=["
           + Bytes(s.server) + "] getHeaders=" + flag(s.getHeaders) + " gridLines=" + flag(s.gridLines);
}

} // namespace

// All slots share one ScratchDir, and each test takes its own path from it through freshPath,
// fileWith or emptyDirectoryPath, so no test reads a file another one wrote.
class TestSettings : public QObject {
    Q_OBJECT

    ScratchDir files;

private slots:
    // Qt Test runs no test function if initTestCase fails, so a scratch directory that could not
    // be made stops the run here instead of failing every test on its paths.
    void initTestCase() { QVERIFY(files.isValid()); }

    void firstStartWithoutFile()
    {
        const std::string path = files.freshPath();
        const IniFile file(path);
        // Loading from a path with no file yields exactly the default Settings.
        QCOMPARE(describe(loadSettings(file)), describe(Settings{}));
        // This pins the defaults themselves: every box cleared and every string empty. Without it,
        // a change to Settings{} would still pass the comparison above.
        QCOMPARE(describe(Settings{}), QByteArray("saveUser=0 user=[] savePassword=0 password=[] saveServer=0 "
                                                  "server=[] getHeaders=0 gridLines=0"));
        // A load only reads. It must create neither the file nor the directory that would hold it.
        QVERIFY(!QFile::exists(QString::fromStdString(path)));
        QVERIFY(!QDir(directoryOf(path)).exists());
    }

    // Each row sets the five boxes and a password, and expected is the whole file after one save
    // to a fresh path. Across the rows the key order stays fixed, and the username and server
    // lines are left out when their box is cleared. A password line is written each time, empty
    // unless savePassword is set.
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
        // With no box ticked, no username or server line is written at all, but an empty password
        // line still is.
        QTest::newRow("nothing-ticked-keeps-no-values")
            << false << false << false << false << true << QByteArray("s3cret")
            << QByteArray("[settings]\nsaveusername=0\nsavepassword=0\npassword=\nsaveserver=0\n"
                          "getheaders=0\ngridlines=1\n");
        // Each password byte becomes two stored characters, so one byte gives a two-character
        // value.
        QTest::newRow("password-ticked-is-scrambled")
            << false << true << false << false << false << QByteArray("A")
            << QByteArray("[settings]\nsaveusername=0\nsavepassword=1\npassword=*#\nsaveserver=0\n"
                          "getheaders=0\ngridlines=0\n");
        QTest::newRow("ticked-empty-password-is-empty-value")
            << false << true << false << false << false << QByteArray()
            << QByteArray("[settings]\nsaveusername=0\nsavepassword=1\npassword=\nsaveserver=0\n"
                          "getheaders=0\ngridlines=0\n");
        // Two equal password bytes give two different pairs, because each position is combined
        // with the next key character.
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

        // User and server are filled even in rows whose box is cleared, to show that the save
        // drops them.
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
        // The file's bytes are compared whole, so key order, line endings and absent lines all
        // count.
        QCOMPARE(Bytes(readAll(file.fileName())), expected);

        // What was not kept loads as empty.
        Settings kept = settings;
        // A fresh file has no line for an unticked user or server, and an unticked password is
        // written empty, so each of these loads as an empty string.
        if (!user)
            kept.user.clear();
        if (!pass)
            kept.password.clear();
        if (!server)
            kept.server.clear();
        QCOMPARE(describe(loadSettings(file)), describe(kept));
    }

    // Unlike username and server, clearing the password box overwrites the stored password with an
    // empty value, so its scrambled form leaves the file.
    void passwordRemovedWhenBoxCleared()
    {
        Settings settings;
        settings.savePassword = true;
        settings.password = "hunter2";
        IniFile file(files.freshPath());
        saveSettings(file, settings);
        // The "?" default tells a missing key from an empty value: readString gives it back only
        // when the key is absent.
        QCOMPARE(file.readString("settings", "password", "?"), scramblePassword("hunter2"));
        // A load gives back the plain password, not its scrambled form.
        QCOMPARE(loadSettings(file).password, std::string("hunter2"));

        settings.savePassword = false;
        saveSettings(file, settings);
        QCOMPARE(file.readString("settings", "savepassword", "?"), std::string("0"));
        QCOMPARE(file.readString("settings", "password", "?"), std::string());
        // The whole file is searched, so the old scrambled text may not linger on any other line
        // either.
        QVERIFY(readAll(file.fileName()).find(scramblePassword("hunter2")) == std::string::npos);

        const Settings loaded = loadSettings(file);
        QVERIFY(!loaded.savePassword);
        QCOMPARE(loaded.password, std::string());
    }

    // One body tests both the server pair and the user-name pair, picked by the row's flag.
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
        // The lambda writes the save box and the value of whichever pair the row selects.
        const auto set = [server](Settings &s, bool keep, const std::string &value) {
            (server ? s.saveServer : s.saveUser) = keep;
            (server ? s.server : s.user) = value;
        };

        Settings settings;
        set(settings, true, "first");
        IniFile file(files.freshPath());
        saveSettings(file, settings);

        set(settings, false, "second");
        // The second save clears the box and offers a new value "second", which must not reach the
        // file.
        saveSettings(file, settings);
        QCOMPARE(file.readString("settings", "save" + key, "?"), std::string("0"));
        // The value from the first save stays in the file unchanged, even though the box is now
        // cleared.
        QCOMPARE(file.readString("settings", key, "?"), std::string("first"));

        // The kept value comes back although its box is cleared.
        const Settings loaded = loadSettings(file);
        QCOMPARE(server ? loaded.saveServer : loaded.saveUser, false);
        QCOMPARE(server ? loaded.server : loaded.user, std::string("first"));
        // The other pair was never saved, so it loads empty.
        QCOMPARE(server ? loaded.user : loaded.server, std::string());
    }

    // Each row gives a password and its exact stored text, two characters per password byte.
    void scramble_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("one-character") << QByteArray("A") << QByteArray("*#");
        // A + each key character in turn; the tenth starts the key again.
        QTest::newRow("ten-characters-restart-the-key")
            << QByteArray("AAAAAAAAAA") << QByteArray("*#,,()'%,\").($)\",**#");
        // Both ends of the byte range, 0xff here and zero below, still give two characters in the
        // printable range.
        QTest::newRow("highest-byte") << QByteArray("\xff") << QByteArray("6!");
        QTest::newRow("zero-byte") << QByteArray(1, '\0') << QByteArray("&\"");
    }
    // Three checks per row: the exact stored text, a length of twice the input, and
    // unscramblePassword giving the input back.
    void scramble()
    {
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, stored);
        const std::string result = scramblePassword(password.toStdString());
        QCOMPARE(Bytes(result), stored);
        // password.size() is a signed Qt size and result.size() an unsigned std::size_t, and
        // QCOMPARE needs both sides of one type, hence the cast.
        QCOMPARE(result.size(), 2 * static_cast<std::size_t>(password.size()));
        QCOMPARE(Bytes(unscramblePassword(result)), password);
    }

    // This recomputes the last pair of a ten-byte password by hand: the byte and a key character
    // are added, giving s, then s / 16 + 33 and s % 16 + 33 are the two stored characters.
    void tenthCharacterUsesFirstKeyCharacter()
    {
        const std::string password = "0123456789";
        const std::string stored = scramblePassword(password);
        QCOMPARE(stored.size(), std::size_t(20));
        // The range follows from the formula: s is at most 255 + 255 = 510, so s / 16 is at most
        // 31 and gives at most 64, while s % 16 + 33 stays between 33 and 48.
        for (const char c : stored)
            QVERIFY(static_cast<unsigned char>(c) >= 33 && static_cast<unsigned char>(c) <= 64);
        // The tenth byte, '9' at index 9, is paired with kScrambleKey[0] again, and its pair sits
        // at indexes 18 and 19.
        const unsigned s = static_cast<unsigned char>('9') + static_cast<unsigned char>(kScrambleKey[0]);
        QCOMPARE(stored[18], static_cast<char>(s / 16 + 33));
        QCOMPARE(stored[19], static_cast<char>(s % 16 + 33));
        // Every call starts at the first key character again.
        QCOMPARE(scramblePassword("9"), stored.substr(18, 2));
    }

    // Every byte value has to survive the scrambler, and then a saved file.
    void roundTripOfEveryByte()
    {
        const std::string every = allBytes();
        const std::string stored = scramblePassword(every);
        // 256 input bytes give 512 stored characters, all within 33 to 64.
        QCOMPARE(stored.size(), std::size_t(512));
        for (const char c : stored)
            QVERIFY(static_cast<unsigned char>(c) >= 33 && static_cast<unsigned char>(c) <= 64);
        QCOMPARE(Bytes(unscramblePassword(stored)), Bytes(every));

        // And through the file, line breaks and zero bytes included.
        Settings settings;
        settings.savePassword = true;
        // The password holds line breaks and a zero byte, but its scrambled form holds neither, so
        // the password line in the file carries it whole.
        settings.password = every;
        IniFile file(files.freshPath());
        saveSettings(file, settings);
        QCOMPARE(Bytes(loadSettings(file).password), Bytes(every));
    }

    // Rows give stored text that scramblePassword could not have made. An odd trailing character
    // is dropped, and a pair outside the usual alphabet still decodes to a byte cut to its low
    // eight bits.
    void unscrambleOddOrForeign_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("password");
        // A lone character forms no pair, so nothing decodes.
        QTest::newRow("single-character-is-empty") << QByteArray("*") << QByteArray();
        QTest::newRow("odd-length-loses-last") << QByteArray("*#,") << QByteArray("A");
        // Five characters hold two full pairs and one dropped character. The second pair decodes
        // against the second key character, giving the same byte as the first.
        QTest::newRow("second-pair-uses-second-key-character") << QByteArray("*#,,(") << QByteArray("AA");
        // 33*16 + 33 - 561 - 'Q' = -81, whose low eight bits are 175.
        QTest::newRow("foreign-pair-wraps-to-byte") << QByteArray("!!") << QByteArray("\xaf");
    }
    // Each row is checked twice: directly through unscramblePassword, and through loadSettings
    // reading a hand-written file with savepassword=1.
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

    // Rows show how a flag is read. The value is a number in decimal, 0x hex or $ hex, leading
    // blanks are accepted and a trailing blank is not. Any nonzero number is true, and a word, an
    // empty value or a missing key gives the caller's default.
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
    // Each row becomes a one-line settings section.
    void readFlag()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, defaultValue);
        QFETCH(bool, expected);
        const IniFile file(files.fileWith("[settings]\n" + line.toStdString() + "\n"));
        // The vellmo:: qualifier is needed because this slot is itself named readFlag, and an
        // unqualified call inside it would find the member first.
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
    // The file holds only a gridlines line, so after load and save that line stays first, now as
    // "1". The other six keys follow it in their usual order, while username and server stay
    // absent because their boxes are cleared.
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

    // Each value holds characters that INI readers often treat specially. The save must write it
    // between "=" and the line break with no quoting, escaping or trimming.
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
        // Searching with the surrounding line breaks proves the value fills the whole line, blanks
        // at its ends included.
        QVERIFY(written.find("\nusername=" + value.toStdString() + "\n") != std::string::npos);
        QVERIFY(written.find("\nserver=" + value.toStdString() + "\n") != std::string::npos);

        // A second save replaces the lines with the same text again.
        saveSettings(file, settings);
        // A second save replaces the lines with identical bytes, so repeated saves neither grow
        // the file nor escape the value again.
        QCOMPARE(readAll(file.fileName()), written);
        const Settings loaded = loadSettings(file);
        QCOMPARE(Bytes(loaded.user), value);
        QCOMPARE(Bytes(loaded.server), value);
    }

    // The header "[Settings]" is matched whatever its letter case, and a username line under
    // [other] is left alone. The existing username line is replaced in place, and the keys the
    // section lacked go directly after it, ahead of the comment and blank line. The last line,
    // which has no final line break, stays as it was.
    void saveLeavesOtherLinesAlone()
    {
        const std::string before = "; kept comment\n\n[other]\nusername=someone\nsaveusername=1\n\n"
                                   "[Settings]\nfoo = bar, \"baz\"\nusername=old\n# note\n\n[third]\nx=1";
        IniFile file(files.fileWith(before));
        Settings settings;
        settings.saveUser = true;
        settings.user = "new";
        settings.saveServer = true;
        settings.server = "srv";
        saveSettings(file, settings);
        QCOMPARE(readAll(file.fileName()),
                 std::string("; kept comment\n\n[other]\nusername=someone\nsaveusername=1\n\n"
                             "[Settings]\nfoo = bar, \"baz\"\nusername=new\nsaveusername=1\nsavepassword=0\n"
                             "password=\nsaveserver=1\nserver=srv\ngetheaders=0\ngridlines=0\n"
                             "# note\n\n[third]\nx=1"));
        // No leftovers of the replacing file.
        QCOMPARE(entries(directoryOf(file.fileName())), QStringList{"Vellmo.ini"});
    }

    // A save that cannot be written as a whole writes nothing: not even the keys whose new
    // lines would fit in place.
    void failedSaveWritesNothing()
    {
        // The new content is longer than this old content, because a save of Settings{} also adds
        // a saveserver line.
        const std::string old = "[settings]\nsaveusername=1\nsavepassword=1\npassword=\ngetheaders=1\ngridlines=1\n";
        IniFile file(files.fileWith(old));
        QString message;
        bool limited = false;
        {
            // The limit caps file size at the old length, so the full new content cannot be
            // written. It lasts only for this block, so the checks below read without it.
            FileSizeLimit limit(old.size());
            limited = limit.ok;
            try {
                saveSettings(file, Settings{});
            } catch (const IniFileError &error) {
                message = QString::fromStdString(error.what());
            }
        }
        QVERIFY(limited);
        QCOMPARE(message, QString::fromStdString("Unable to write to " + file.fileName()));
        // The old bytes are untouched, including the keys whose new lines would have fit.
        QCOMPARE(readAll(file.fileName()), old);
        QCOMPARE(entries(directoryOf(file.fileName())), QStringList{"Vellmo.ini"});
        Settings before;
        before.saveUser = before.savePassword = before.getHeaders = before.gridLines = true;
        // The file still loads as the four boxes it had ticked, with every string empty.
        QCOMPARE(describe(loadSettings(file)), describe(before));
    }

    // However many keys a save writes, the file is replaced once: one new file beside it,
    // renamed onto it, and the file itself never written in place.
    void oneSaveWritesTheFileOnce_data()
    {
        QTest::addColumn<QByteArray>("content"); // "<none>": no file yet
        QTest::addColumn<bool>("keepAll");
        QTest::addColumn<int>("saves");

        QTest::newRow("new-file") << QByteArray("<none>") << false << 1;
        QTest::newRow("new-file-every-value-kept") << QByteArray("<none>") << true << 1;
        QTest::newRow("file-with-every-key") << QByteArray("[settings]\nsaveusername=1\nusername=a\nsavepassword=0\n"
                                                           "password=\nsaveserver=1\nserver=b\ngetheaders=0\n"
                                                           "gridlines=0\n")
                                             << true << 1;
        QTest::newRow("file-with-other-sections")
            << QByteArray("; mine\n[other]\nx=1\n\n[third]\ny=2\n") << true << 1;
        QTest::newRow("three-saves-in-a-row") << QByteArray("<none>") << true << 3;
    }
    void oneSaveWritesTheFileOnce()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, keepAll);
        QFETCH(int, saves);

        const std::string path = content == "<none>" ? files.emptyDirectoryPath() : files.fileWith(content.toStdString());
        // Records file events in the directory. Each pass of the loop expects its own events to
        // begin with a create, so it relies on take() returning only what happened since the
        // previous call.
        DirectoryWatch watch(directoryOf(path));
        QVERIFY(watch.ok);

        Settings settings;
        settings.saveUser = settings.savePassword = settings.saveServer = keepAll;
        settings.user = "bob";
        settings.password = "secret";
        settings.server = "pop.example.com";
        settings.getHeaders = true;
        IniFile file(path);
        for (int save = 1; save <= saves; ++save) {
            saveSettings(file, settings);
            const QStringList events = watch.take();
            QVERIFY(!events.isEmpty());
            // The first event must create a new file under some name other than Vellmo.ini, so the
            // content is never written into the settings file directly.
            const QString created = events[0].startsWith("create ") ? events[0].mid(7) : QString();
            QVERIFY2(!created.isEmpty() && created != "Vellmo.ini", qPrintable(events.join(", ")));
            // The new file is written while it has no other name, and renamed onto the
            // settings file once; the settings file itself is never written in place.
            QStringList besidesWriting;
            // Modify events on the new file are dropped, because how many there are depends on how
            // its writes are buffered. What remains must be exactly one create, one rename away
            // from the new name and one rename onto Vellmo.ini.
            for (const QString &event : events) {
                if (event != "modify " + created)
                    besidesWriting << event;
            }
            const QStringList expected{"create " + created, "moved-from " + created, "moved-to Vellmo.ini"};
            QCOMPARE(besidesWriting, expected);
        }
        QCOMPARE(entries(directoryOf(path)), QStringList{"Vellmo.ini"});
        // The password comes back only in rows where keepAll ticked its box.
        QCOMPARE(loadSettings(file).password, std::string(keepAll ? "secret" : ""));
    }

    // XDG_CONFIG_HOME is used only when it is set, non-empty and absolute. Otherwise the path
    // falls back to HOME followed by .config.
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
        // qgetenv gives an empty array both for an unset variable and for an empty one, so whether
        // it was set is recorded separately in order to restore it exactly.
        const bool hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", "/home/u");
        if (config == "<unset>")
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", config);
        // The path is taken while the test values are in place, and both variables are restored
        // before the comparison, because a failing QCOMPARE returns from the slot and would leave
        // them changed for later tests.
        const std::string path = defaultSettingsPath();
        qputenv("HOME", oldHome);
        if (hadConfig)
            qputenv("XDG_CONFIG_HOME", oldConfig);
        else
            qunsetenv("XDG_CONFIG_HOME");
        QCOMPARE(Bytes(path), expected);
    }

    // The connection's protection: an older file without the key reads as Automatic, and the
    // default choice adds no key to a file that has none.
    void securityChoice_data()
    {
        // before is the file as found, loaded is the choice a load gives, and saved is what the
        // next save leaves behind.
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("loaded");
        QTest::addColumn<QByteArray>("saved"); ///< the choice saved again: its line, or none
        // With no security key in the file, the default loads and the save adds no line for it.
        QTest::newRow("older-file-without-key") << QByteArray("[settings]\ngetheaders=1\n") << QByteArray("automatic")
                                                << QByteArray();
        QTest::newRow("tls") << QByteArray("[settings]\nsecurity=tls\n") << QByteArray("tls")
                             << QByteArray("security=tls\n");
        // The value is read in any letter case and written back in lower case.
        QTest::newRow("any-letter-case") << QByteArray("[settings]\nsecurity=STLS\n") << QByteArray("stls")
                                         << QByteArray("security=stls\n");
        QTest::newRow("none") << QByteArray("[settings]\nsecurity=none\n") << QByteArray("none")
                              << QByteArray("security=none\n");
        // An unknown value loads as automatic. Because the key was already in the file, the save
        // rewrites it as security=automatic instead of removing it.
        QTest::newRow("unknown-value-is-automatic")
            << QByteArray("[settings]\nsecurity=ssl3\n") << QByteArray("automatic") << QByteArray("security=automatic\n");
    }

    void securityChoice()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, loaded);
        QFETCH(QByteArray, saved);

        IniFile file(files.fileWith(before.toStdString()));
        const Settings settings = loadSettings(file);
        QCOMPARE(Bytes(settings.security), loaded);
        saveSettings(file, settings);
        const std::string after = readAll(file.fileName());
        const std::size_t at = after.find("security=");
        // This cuts out the security line together with its line break, or gives an empty array
        // when the saved file has none.
        QCOMPARE(at == std::string::npos ? QByteArray() : Bytes(after.substr(at, after.find('\n', at) + 1 - at)), saved);
    }

    // What the user decided per server: kept under a key that no server name can break.
    void serverDecisions_data()
    {
        // decisionKey percent-encodes each line break, '=', ']', blank, '%' and every byte above
        // 127 as %XX in upper-case hex, so "a\nb" becomes "a%0Ab". Letters, digits, dots and
        // colons stay as they are.
        QTest::addColumn<QByteArray>("server");
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("name-and-port") << QByteArray("mail.example.org:995") << QByteArray("mail.example.org:995");
        QTest::newRow("address") << QByteArray("127.0.0.1:110") << QByteArray("127.0.0.1:110");
        QTest::newRow("line-break-equals-bracket")
            << QByteArray("a\nb=c]d:110") << QByteArray("a%0Ab%3Dc%5Dd:110");
        QTest::newRow("blank-and-percent") << QByteArray(" x%:1") << QByteArray("%20x%25:1");
        QTest::newRow("eight-bit") << QByteArray("m\xc3\xbcller:1") << QByteArray("m%C3%BCller:1");
    }

    void serverDecisions()
    {
        QFETCH(QByteArray, server);
        QFETCH(QByteArray, key);

        const std::string name = server.toStdString();
        QCOMPARE(Bytes(decisionKey(name)), key);
        IniFile file(files.freshPath());
        // Before anything is stored, an empty string and an empty optional both mean no decision.
        QCOMPARE(trustedCertificate(file, name), std::string());
        QCOMPARE(unencryptedLoginAnswer(file, name), std::optional<bool>());
        trustCertificate(file, name, "AB:CD");
        rememberUnencryptedLoginAnswer(file, name, false);
        QCOMPARE(trustedCertificate(file, name), std::string("AB:CD"));
        QCOMPARE(unencryptedLoginAnswer(file, name), std::optional<bool>(false));
        // A second answer for the same server replaces the first rather than adding a line.
        rememberUnencryptedLoginAnswer(file, name, true);
        QCOMPARE(unencryptedLoginAnswer(file, name), std::optional<bool>(true));
        // The sections appear in the order they were first written, one line each, and the answer
        // true is stored as "1".
        QCOMPARE(Bytes(readAll(file.fileName())),
                 "[certificates]\n" + key + "=AB:CD\n[unencrypted]\n" + key + "=1\n");
        // Another server has decided nothing.
        QCOMPARE(trustedCertificate(file, "other:1"), std::string());
    }

    // Section "window": what a load gives for each value; anything that does not fit is none.
    void windowSettings_data()
    {
        // Rows give the file's text and what loadWindowSettings should return. Missing keys give
        // an empty geometry, empty lists, wrapLines true and sourceView false.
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
        QTest::newRow("any-letter-case") << QByteArray("[WINDOW]\nWrapLines=0\nColumns=1\nSourceView=1\n")
                                         << QByteArray() << QList<int>{1} << QList<int>{} << false << true;
        // A geometry with characters like '<' is dropped. A list with an empty item or a negative
        // number is dropped as a whole, and so are flags spelled as words.
        QTest::newRow("garbage") << QByteArray("[window]\ngeometry=<b>no</b>\ncolumns=1,,2\nsplitter=-3,4\n"
                                               "wraplines=yes\nsourceview=yes\n")
                                 << QByteArray() << QList<int>{} << QList<int>{} << true << false;
        // Columns above 100000 and a splitter size too big for an int drop their whole list, not
        // just the bad number.
        QTest::newRow("too-large") << QByteArray("[window]\ncolumns=100001,2\nsplitter=99999999999,1\n")
                                   << QByteArray() << QList<int>{} << QList<int>{} << true << false;
        // A trailing comma or a leading blank also rejects the whole list.
        QTest::newRow("trailing-comma") << QByteArray("[window]\ncolumns=1,2,\nsplitter= 1,2\n") << QByteArray()
                                        << QList<int>{} << QList<int>{} << true << false;
        // Keys with the window names count only under a [window] header. The same names under
        // [settings] are ignored.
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
        // hasWindowSettings follows the header alone, in any letter case, so the garbage row still
        // counts as having window settings.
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
        // The empty row starts with no file, so the settings save creates it.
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
        saveWindowSettings(file, window);
        const std::string after = readAll(path);
        // The settings section is where it was, as it was.
        const std::size_t settingsAt = before.find("[settings]");
        const std::size_t settingsEnd = before.find("\n[", settingsAt + 1);
        const std::string section = before.substr(settingsAt, settingsEnd == std::string::npos ? std::string::npos
                                                                                                : settingsEnd - settingsAt);
        QVERIFY2(after.find(section) != std::string::npos, after.c_str());
        // With no earlier file, the window section is added after the settings section, its keys
        // in a fixed order.
        if (content.isEmpty())
            QCOMPARE(after, before + "[window]\ngeometry=AdnQyw==\ncolumns=22,55,130,210,150\nsplitter=400,64\n"
                                     "wraplines=0\nsourceview=1\n");
        const WindowSettings loaded = loadWindowSettings(file);
        QCOMPARE(loaded.geometry, window.geometry);
        QCOMPARE(loaded.columns, window.columns);
        QCOMPARE(loaded.splitter, window.splitter);
        QCOMPARE(loaded.wrapLines, false);
        QCOMPARE(loaded.sourceView, true);
        // The settings still load exactly as they were saved.
        QCOMPARE(describe(loadSettings(file)), describe(settings));
        saveSettings(file, settings);
        // Saving the settings again leaves the bytes identical, so the window section is
        // untouched.
        QCOMPARE(readAll(path), after);
    }

    // Only a numeric answer counts. "yes" and an empty value read as no answer, while "0" reads as
    // false.
    void unencryptedAnswerOtherValuesAreNoAnswer()
    {
        IniFile file(files.fileWith("[unencrypted]\na:1=yes\nb:1=\nc:1=0\n"));
        QCOMPARE(unencryptedLoginAnswer(file, "a:1"), std::optional<bool>());
        QCOMPARE(unencryptedLoginAnswer(file, "b:1"), std::optional<bool>());
        QCOMPARE(unencryptedLoginAnswer(file, "c:1"), std::optional<bool>(false));
    }
};

// No QApplication is created, since these tests need only files and environment variables.
QTEST_APPLESS_MAIN(TestSettings)
#include "tst_settings.moc"
