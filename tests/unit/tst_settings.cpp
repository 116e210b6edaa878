// The settings file on real files: what a save writes line by line, what a load gives back,
// the stored form of the password, the INI reader and writer underneath, and how often a
// save touches the disk.
#include "decode/Exceptions.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"

#include "StdStrings.h"

#include <QtTest>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vellmo;
using namespace vellmo::test;

namespace {

std::string readAll(const std::string &path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll().toStdString();
}

void writeAll(const std::string &path, const std::string &content)
{
    QFile file(QString::fromStdString(path));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content.data(), static_cast<qint64>(content.size())), static_cast<qint64>(content.size()));
}

unsigned modeOf(const std::string &path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return 0xFFFFu;
    return info.st_mode & 07777u;
}

QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QString directoryOf(const std::string &path)
{
    return QFileInfo(QString::fromStdString(path)).absolutePath();
}

std::string allBytes()
{
    std::string bytes;
    for (int code = 0; code < 256; ++code)
        bytes += static_cast<char>(code);
    return bytes;
}

QByteArray bytes(const std::string &text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// A literal that may hold zero bytes.
template <std::size_t N>
QByteArray raw(const char (&text)[N])
{
    return QByteArray(text, static_cast<qsizetype>(N - 1));
}

// The settings as one line, for comparing whole loads.
QByteArray describe(const Settings &s)
{
    const auto flag = [](bool on) { return on ? QByteArray("1") : QByteArray("0"); };
    return "saveUser=" + flag(s.saveUser) + " user=[" + bytes(s.user) + "] savePassword=" + flag(s.savePassword)
           + " password=[" + bytes(s.password).toHex() + "] saveServer=" + flag(s.saveServer) + " server=["
           + bytes(s.server) + "] getHeaders=" + flag(s.getHeaders) + " gridLines=" + flag(s.gridLines);
}

// While it lives, no file of this process may grow beyond the given size: a write past it
// fails as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::size_t size)
    {
        ok = ::getrlimit(RLIMIT_FSIZE, &saved) == 0;
        rlimit small = saved;
        small.rlim_cur = size;
        savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        ok = ok && savedHandler != SIG_ERR && ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, savedHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool ok = false;

private:
    rlimit saved{};
    void (*savedHandler)(int) = SIG_DFL;
};

// What happens to the entries of one directory, as the kernel reports it: one line per event,
// "create NAME", "modify NAME", "moved-from NAME", "moved-to NAME", "delete NAME". The kernel
// queues an event as the call that causes it returns, so reading afterwards misses none.
class DirectoryWatch {
public:
    explicit DirectoryWatch(const QString &dir)
    {
        fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd >= 0) {
            const QByteArray path = QFile::encodeName(dir);
            const std::uint32_t mask = IN_CREATE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE;
            ok = ::inotify_add_watch(fd, path.constData(), mask) >= 0;
        }
    }
    ~DirectoryWatch()
    {
        if (fd >= 0)
            ::close(fd);
    }
    DirectoryWatch(const DirectoryWatch &) = delete;
    DirectoryWatch &operator=(const DirectoryWatch &) = delete;

    bool ok = false;

    // The events since the last call.
    QStringList take()
    {
        QStringList events;
        alignas(inotify_event) char buffer[64 * 1024];
        while (true) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0)
                break;
            for (ssize_t at = 0; at < got;) {
                inotify_event event{};
                std::memcpy(&event, buffer + at, sizeof event);
                const char *nameStart = buffer + at + sizeof event;
                const auto nameLength = static_cast<qsizetype>(::strnlen(nameStart, event.len));
                const QString name = QFile::decodeName(QByteArray(nameStart, nameLength));
                if (event.mask & IN_CREATE)
                    events << "create " + name;
                if (event.mask & IN_MODIFY)
                    events << "modify " + name;
                if (event.mask & IN_MOVED_FROM)
                    events << "moved-from " + name;
                if (event.mask & IN_MOVED_TO)
                    events << "moved-to " + name;
                if (event.mask & IN_DELETE)
                    events << "delete " + name;
                at += static_cast<ssize_t>(sizeof event + event.len);
            }
        }
        return events;
    }

private:
    int fd = -1;
};

} // namespace

class TestSettings : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    int counter = 0;

    // A fresh path for one test, inside a directory that does not exist yet.
    std::string freshPath()
    {
        return dir.filePath(QString("case%1/vellmo/Vellmo.ini").arg(++counter)).toStdString();
    }
    // A fresh path whose directory exists, with the given content in the file.
    std::string fileWith(const std::string &content)
    {
        const QString sub = dir.filePath(QString("file%1").arg(++counter));
        QDir().mkpath(sub);
        const std::string path = (sub + "/Vellmo.ini").toStdString();
        writeAll(path, content);
        return path;
    }
    // A fresh directory that exists, and the settings file's path in it (no file yet).
    std::string emptyDirectoryPath()
    {
        const QString sub = dir.filePath(QString("empty%1").arg(++counter));
        QDir().mkpath(sub);
        return (sub + "/Vellmo.ini").toStdString();
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void firstStartWithoutFile()
    {
        const std::string path = freshPath();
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

        IniFile file(freshPath());
        saveSettings(file, settings);
        QCOMPARE(bytes(readAll(file.fileName())), expected);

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
        IniFile file(freshPath());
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
        IniFile file(freshPath());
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
        QCOMPARE(bytes(result), stored);
        QCOMPARE(result.size(), 2 * static_cast<std::size_t>(password.size()));
        QCOMPARE(bytes(unscramblePassword(result)), password);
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
        QCOMPARE(bytes(unscramblePassword(stored)), bytes(every));

        // And through the file, line breaks and zero bytes included.
        Settings settings;
        settings.savePassword = true;
        settings.password = every;
        IniFile file(freshPath());
        saveSettings(file, settings);
        QCOMPARE(bytes(loadSettings(file).password), bytes(every));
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
        QCOMPARE(bytes(unscramblePassword(stored.toStdString())), password);

        const std::string path = fileWith("[settings]\nsavepassword=1\npassword=" + stored.toStdString() + "\n");
        const Settings loaded = loadSettings(IniFile(path));
        QVERIFY(loaded.savePassword);
        QCOMPARE(bytes(loaded.password), password);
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
        const IniFile file(fileWith("[settings]\n" + line.toStdString() + "\n"));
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
        IniFile file(fileWith("[settings]\ngridlines=" + value.toStdString() + "\n"));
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
        IniFile file(freshPath());
        saveSettings(file, settings);
        const std::string written = readAll(file.fileName());
        QVERIFY(written.find("\nusername=" + value.toStdString() + "\n") != std::string::npos);
        QVERIFY(written.find("\nserver=" + value.toStdString() + "\n") != std::string::npos);

        // A second save replaces the lines with the same text again.
        saveSettings(file, settings);
        QCOMPARE(readAll(file.fileName()), written);
        const Settings loaded = loadSettings(file);
        QCOMPARE(bytes(loaded.user), value);
        QCOMPARE(bytes(loaded.server), value);
    }

    void lineBreakInValueEndsIt()
    {
        IniFile file(freshPath());
        file.writeString("settings", "username", "bob\npassword=stolen");
        file.writeString("settings", "server", "host\r\nsaveserver=1");
        file.writeString("settings", "other", "x\ry");
        QCOMPARE(readAll(file.fileName()), std::string("[settings]\nusername=bob\nserver=host\nother=x\n"));
        QCOMPARE(file.readString("settings", "password", "none"), std::string("none"));

        // The same through a save.
        Settings settings;
        settings.saveUser = true;
        settings.user = "eve\nsavepassword=1";
        settings.saveServer = true;
        settings.server = "pop\r\ngetheaders=1";
        IniFile saved(freshPath());
        saveSettings(saved, settings);
        QCOMPARE(readAll(saved.fileName()), std::string("[settings]\nsaveusername=1\nusername=eve\nsavepassword=0\n"
                                                        "password=\nsaveserver=1\nserver=pop\ngetheaders=0\n"
                                                        "gridlines=0\n"));
    }

    void reading_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("expected"); // value of settings/username, "<default>" when missing
        QTest::newRow("lf") << QByteArray("[settings]\nusername=bob\n") << QByteArray("bob");
        QTest::newRow("cr-lf") << QByteArray("[settings]\r\nusername=bob\r\nserver=x\r\n") << QByteArray("bob");
        QTest::newRow("lone-cr") << QByteArray("[settings]\rusername=bob\rserver=x\r") << QByteArray("bob");
        QTest::newRow("no-final-line-end") << QByteArray("[settings]\nusername=bob") << QByteArray("bob");
        QTest::newRow("upper-case-section-and-key") << QByteArray("[SETTINGS]\nUserName=bob\n") << QByteArray("bob");
        QTest::newRow("blanks-around-header") << QByteArray("  [Settings] \t\nusername=bob\n") << QByteArray("bob");
        QTest::newRow("blanks-around-key") << QByteArray("[settings]\n \tusername  =bob\n") << QByteArray("bob");
        QTest::newRow("value-is-raw") << QByteArray("[settings]\nusername= bob = x \n") << QByteArray(" bob = x ");
        QTest::newRow("empty-value") << QByteArray("[settings]\nusername=\n") << QByteArray("");
        QTest::newRow("first-of-two-lines") << QByteArray("[settings]\nusername=a\nusername=b\n") << QByteArray("a");
        QTest::newRow("key-in-other-section")
            << QByteArray("[other]\nusername=bob\n[settings]\nserver=x\n") << QByteArray("<default>");
        QTest::newRow("key-before-any-section") << QByteArray("username=bob\n[settings]\n") << QByteArray("<default>");
        QTest::newRow("section-missing") << QByteArray("[other]\nusername=bob\n") << QByteArray("<default>");
        QTest::newRow("comment-line") << QByteArray("[settings]\n;username=bob\n") << QByteArray("<default>");
        QTest::newRow("similar-key") << QByteArray("[settings]\nusernames=bob\n") << QByteArray("<default>");
        QTest::newRow("empty-file") << QByteArray("") << QByteArray("<default>");
    }
    void reading()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, expected);
        const IniFile file(fileWith(content.toStdString()));
        QCOMPARE(bytes(file.readString("settings", "username", "<default>")), expected);
    }

    void readingMissingFile()
    {
        const IniFile file(freshPath());
        QCOMPARE(file.readString("settings", "username", "<default>"), std::string("<default>"));
    }

    void writing_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("expected"); // after writing settings/username=new

        QTest::newRow("replaced-in-place")
            << QByteArray("[settings]\na=1\nusername=old\nb=2\n") << QByteArray("[settings]\na=1\nusername=new\nb=2\n");
        QTest::newRow("replaced-in-place-any-case")
            << QByteArray("[SETTINGS]\n  UserName = old\n") << QByteArray("[SETTINGS]\nusername=new\n");
        QTest::newRow("only-first-of-two-replaced")
            << QByteArray("[settings]\nusername=a\nusername=b\n")
            << QByteArray("[settings]\nusername=new\nusername=b\n");
        QTest::newRow("appended-after-last-key-line")
            << QByteArray("[settings]\na=1\nb=2\n\n; note\n[other]\nc=3\n")
            << QByteArray("[settings]\na=1\nb=2\nusername=new\n\n; note\n[other]\nc=3\n");
        QTest::newRow("appended-after-header-of-empty-section")
            << QByteArray("[settings]\n\n[other]\nusername=x\n")
            << QByteArray("[settings]\nusername=new\n\n[other]\nusername=x\n");
        QTest::newRow("appended-to-last-line-without-end")
            << QByteArray("[settings]\na=1") << QByteArray("[settings]\na=1\nusername=new\n");
        QTest::newRow("new-section-at-end")
            << QByteArray("; mine\n\n[other]\nusername=x\n")
            << QByteArray("; mine\n\n[other]\nusername=x\n[settings]\nusername=new\n");
        QTest::newRow("new-section-after-line-without-end")
            << QByteArray("[other]\nc=3") << QByteArray("[other]\nc=3\n[settings]\nusername=new\n");
        QTest::newRow("empty-file") << QByteArray("") << QByteArray("[settings]\nusername=new\n");
        QTest::newRow("cr-lf-file-keeps-cr-lf")
            << QByteArray("[settings]\r\na=1\r\n\r\n[other]\r\nc=3\r\n")
            << QByteArray("[settings]\r\na=1\r\nusername=new\r\n\r\n[other]\r\nc=3\r\n");
        QTest::newRow("line-ends-of-other-lines-kept")
            << QByteArray("; x\r\n[settings]\nusername=old\r\n[other]\rc=3")
            << QByteArray("; x\r\n[settings]\nusername=new\r\n[other]\rc=3");
        QTest::newRow("zero-bytes-of-other-lines-kept")
            << raw("[other]\nc=a\0b\n[settings]\n") << raw("[other]\nc=a\0b\n[settings]\nusername=new\n");
    }
    void writing()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, expected);
        IniFile file(fileWith(content.toStdString()));
        file.writeString("settings", "username", "new");
        QCOMPARE(bytes(readAll(file.fileName())), expected);
    }

    void writeStringsInOrder()
    {
        IniFile file(fileWith("[settings]\nb=old\n[other]\na=x\n"));
        file.writeStrings("settings", {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"A", "4"}});
        // "A" is the key "a" again: its line is replaced by the later value.
        QCOMPARE(readAll(file.fileName()), std::string("[settings]\nb=2\nA=4\nc=3\n[other]\na=x\n"));
    }

    void saveLeavesOtherLinesAlone()
    {
        const std::string before = "; kept comment\n\n[other]\nusername=someone\nsaveusername=1\n\n"
                                   "[Settings]\nfoo = bar, \"baz\"\nusername=old\n# note\n\n[third]\nx=1";
        IniFile file(fileWith(before));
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

    void longValueCut_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("expected");
        QTest::newRow("just-fits") << 2047 << 2047;
        QTest::newRow("one-too-long") << 2048 << 2047;
        QTest::newRow("far-too-long") << 5000 << 2047;
    }
    void longValueCut()
    {
        QFETCH(int, length);
        QFETCH(int, expected);
        std::string value;
        for (int i = 0; i < length; ++i)
            value += static_cast<char>('a' + i % 26);
        IniFile file(freshPath());
        file.writeString("settings", "server", value);
        file.writeString("settings", "getheaders", "1");
        QCOMPARE(file.readString("settings", "server", ""), value.substr(0, static_cast<std::size_t>(expected)));
        QCOMPARE(file.readString("settings", "getheaders", ""), std::string("1"));
        // Through a load as well.
        const Settings loaded = loadSettings(file);
        QCOMPARE(loaded.server.size(), static_cast<std::size_t>(expected));
        QVERIFY(loaded.getHeaders);
    }

    void newFileOwnerOnly()
    {
        const QString base = dir.filePath("modes");
        const std::string path = (base + "/config/vellmo/Vellmo.ini").toStdString();
        IniFile file(path);
        Settings settings;
        settings.savePassword = true;
        settings.password = "x";
        saveSettings(file, settings);
        QCOMPARE(modeOf(path), 0600u);
        QCOMPARE(modeOf((base + "/config/vellmo").toStdString()), 0700u);
        QCOMPARE(modeOf((base + "/config").toStdString()), 0700u);
    }

    void rewriteMakesFileOwnerOnly()
    {
        const std::string path = fileWith("[settings]\nusername=a\n");
        QCOMPARE(::chmod(path.c_str(), 0644), 0);
        IniFile file(path);
        file.writeString("settings", "username", "b");
        QCOMPARE(modeOf(path), 0600u);
        QCOMPARE(file.readString("settings", "username", ""), std::string("b"));
    }

    void failedWrite_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("directory-is-a-regular-file") << "blocked-directory";
        QTest::newRow("directory-under-proc") << "proc";
        QTest::newRow("path-is-a-directory") << "path-is-directory";
        QTest::newRow("disk-full") << "file-size-limit";
        // Permission bits do not stop the superuser, so this case only shows for other users.
        if (::geteuid() != 0)
            QTest::newRow("read-only-directory") << "read-only-directory";
    }
    void failedWrite()
    {
        QFETCH(QString, how);
        const QString sub = dir.filePath(QString("fail%1").arg(++counter));
        QVERIFY(QDir().mkpath(sub));
        const std::string old = "[settings]\nusername=old\n; keep me\n";
        std::string path = (sub + "/Vellmo.ini").toStdString();
        bool limitFileSize = false;

        if (how == "blocked-directory") {
            writeAll((sub + "/vellmo").toStdString(), old);
            path = (sub + "/vellmo/Vellmo.ini").toStdString();
        } else if (how == "proc") {
            path = "/proc/self/Vellmo.ini";
        } else if (how == "path-is-directory") {
            QVERIFY(QDir().mkpath(QString::fromStdString(path)));
            writeAll(path + "/inside", old);
        } else if (how == "file-size-limit") {
            writeAll(path, old);
            limitFileSize = true;
        } else if (how == "read-only-directory") {
            writeAll(path, old);
            QCOMPARE(::chmod(sub.toLocal8Bit().constData(), 0500), 0);
        }
        const QStringList entriesBefore = entries(sub);

        IniFile file(path);
        QString message;
        bool limited = true;
        {
            // With the limit, a file may grow no longer than the old one: the new one cannot be written.
            std::optional<FileSizeLimit> limit;
            if (limitFileSize) {
                limit.emplace(old.size());
                limited = limit->ok;
            }
            try {
                file.writeString("settings", "password", "a longer value than the file can hold");
            } catch (const IniFileError &error) {
                message = QString::fromStdString(error.what());
            } catch (...) {
                message = "another exception";
            }
        }
        QVERIFY(limited);
        if (how == "read-only-directory")
            ::chmod(sub.toLocal8Bit().constData(), 0700);

        QCOMPARE(message, QString::fromStdString("Unable to write to " + path));
        QCOMPARE(entries(sub), entriesBefore);
        if (how == "file-size-limit" || how == "read-only-directory") {
            QCOMPARE(readAll(path), old);
            QCOMPARE(file.readString("settings", "password", "none"), std::string("none"));
        }
        if (how == "blocked-directory")
            QCOMPARE(readAll((sub + "/vellmo").toStdString()), old);
        if (how == "path-is-directory")
            QCOMPARE(readAll(path + "/inside"), old);
    }

    // A save that cannot be written as a whole writes nothing: not even the keys whose new
    // lines would fit in place.
    void failedSaveWritesNothing()
    {
        const std::string old = "[settings]\nsaveusername=1\nsavepassword=1\npassword=\ngetheaders=1\ngridlines=1\n";
        IniFile file(fileWith(old));
        QString message;
        bool limited = false;
        {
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
        QCOMPARE(readAll(file.fileName()), old);
        QCOMPARE(entries(directoryOf(file.fileName())), QStringList{"Vellmo.ini"});
        Settings before;
        before.saveUser = before.savePassword = before.getHeaders = before.gridLines = true;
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

        const std::string path = content == "<none>" ? emptyDirectoryPath() : fileWith(content.toStdString());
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
            const QString created = events[0].startsWith("create ") ? events[0].mid(7) : QString();
            QVERIFY2(!created.isEmpty() && created != "Vellmo.ini", qPrintable(events.join(", ")));
            // The new file is written while it has no other name, and renamed onto the
            // settings file once; the settings file itself is never written in place.
            QStringList besidesWriting;
            for (const QString &event : events) {
                if (event != "modify " + created)
                    besidesWriting << event;
            }
            const QStringList expected{"create " + created, "moved-from " + created, "moved-to Vellmo.ini"};
            QCOMPARE(besidesWriting, expected);
        }
        QCOMPARE(entries(directoryOf(path)), QStringList{"Vellmo.ini"});
        QCOMPARE(loadSettings(file).password, std::string(keepAll ? "secret" : ""));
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
        QCOMPARE(bytes(path), expected);
    }
};

QTEST_APPLESS_MAIN(TestSettings)
#include "tst_settings.moc"
