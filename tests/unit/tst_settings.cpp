// The settings file on real files: what a save writes line by line, what a load gives back,
// the stored form of the password, and the INI reader and writer underneath.
#include "decode/Exceptions.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"

#include <QtTest>

#include <array>
#include <csignal>
#include <optional>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vellmo;

namespace {

// The window's controls as plain data.
class PlainTarget : public SettingsTarget {
public:
    std::array<bool, 5> boxes{};
    std::array<std::string, 3> texts{};

    bool Checked(Box box) const override { return boxes[static_cast<std::size_t>(box)]; }
    void SetChecked(Box box, bool checked) override { boxes[static_cast<std::size_t>(box)] = checked; }
    std::string Text(Edit edit) const override { return texts[static_cast<std::size_t>(edit)]; }
    void SetText(Edit edit, const std::string &text) override { texts[static_cast<std::size_t>(edit)] = text; }

    bool &box(Box which) { return boxes[static_cast<std::size_t>(which)]; }
    std::string &text(Edit which) { return texts[static_cast<std::size_t>(which)]; }
};

using Box = SettingsTarget::Box;
using Edit = SettingsTarget::Edit;

std::string ReadAll(const std::string &path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll().toStdString();
}

void WriteAll(const std::string &path, const std::string &content)
{
    QFile file(QString::fromStdString(path));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content.data(), static_cast<qint64>(content.size())), static_cast<qint64>(content.size()));
}

unsigned ModeOf(const std::string &path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return 0xFFFFu;
    return info.st_mode & 07777u;
}

QStringList Entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

std::string AllBytes()
{
    std::string bytes;
    for (int code = 0; code < 256; ++code)
        bytes += static_cast<char>(code);
    return bytes;
}

QByteArray Bytes(const std::string &text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// A literal that may hold zero bytes.
template <std::size_t N>
QByteArray Raw(const char (&text)[N])
{
    return QByteArray(text, static_cast<qsizetype>(N - 1));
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

} // namespace

class TestSettings : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    int counter = 0;

    // A fresh path for one test, inside a directory that does not exist yet.
    std::string FreshPath()
    {
        return dir.filePath(QString("case%1/vellmo/Vellmo.ini").arg(++counter)).toStdString();
    }
    // A fresh path whose directory exists, with the given content in the file.
    std::string FileWith(const std::string &content)
    {
        const QString sub = dir.filePath(QString("file%1").arg(++counter));
        QDir().mkpath(sub);
        const std::string path = (sub + "/Vellmo.ini").toStdString();
        WriteAll(path, content);
        return path;
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void firstStartWithoutFile()
    {
        const std::string path = FreshPath();
        PlainTarget target;
        target.boxes.fill(true);  // the window's own layout must not survive the load
        target.texts.fill("typed");
        IniFile file(path);
        LoadSettings(file, target);
        for (const bool ticked : target.boxes)
            QVERIFY(!ticked);
        for (const std::string &text : target.texts)
            QCOMPARE(text, std::string());
        QVERIFY(!QFile::exists(QString::fromStdString(path)));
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

        PlainTarget target;
        target.box(Box::User) = user;
        target.box(Box::Pass) = pass;
        target.box(Box::Server) = server;
        target.box(Box::Headers) = headers;
        target.box(Box::Grid) = grid;
        target.text(Edit::User) = "alice";
        target.text(Edit::Pass) = password.toStdString();
        target.text(Edit::Server) = "pop.example.com:110";

        IniFile file(FreshPath());
        SaveSettings(file, target);
        QCOMPARE(Bytes(ReadAll(file.FileName())), expected);

        PlainTarget loaded;
        LoadSettings(file, loaded);
        QCOMPARE(loaded.boxes, target.boxes);
        QCOMPARE(loaded.text(Edit::User), std::string(user ? "alice" : ""));
        QCOMPARE(loaded.text(Edit::Pass), pass ? password.toStdString() : std::string());
        QCOMPARE(loaded.text(Edit::Server), std::string(server ? "pop.example.com:110" : ""));
    }

    void passwordRemovedWhenBoxCleared()
    {
        PlainTarget target;
        target.box(Box::Pass) = true;
        target.text(Edit::Pass) = "hunter2";
        IniFile file(FreshPath());
        SaveSettings(file, target);
        QCOMPARE(file.ReadString("settings", "password", "?"), ScramblePassword("hunter2"));

        target.box(Box::Pass) = false;
        SaveSettings(file, target);
        QCOMPARE(file.ReadString("settings", "savepassword", "?"), std::string("0"));
        QCOMPARE(file.ReadString("settings", "password", "?"), std::string());
        QVERIFY(ReadAll(file.FileName()).find(ScramblePassword("hunter2")) == std::string::npos);

        PlainTarget loaded;
        LoadSettings(file, loaded);
        QVERIFY(!loaded.box(Box::Pass));
        QCOMPARE(loaded.text(Edit::Pass), std::string());
    }

    void valueKeptWhenBoxCleared_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("server") << static_cast<int>(Edit::Server);
        QTest::newRow("username") << static_cast<int>(Edit::User);
    }
    void valueKeptWhenBoxCleared()
    {
        QFETCH(int, which);
        const auto edit = static_cast<Edit>(which);
        const auto box = edit == Edit::Server ? Box::Server : Box::User;
        const std::string key = edit == Edit::Server ? "server" : "username";

        PlainTarget target;
        target.box(box) = true;
        target.text(edit) = "first";
        IniFile file(FreshPath());
        SaveSettings(file, target);

        target.box(box) = false;
        target.text(edit) = "second";
        SaveSettings(file, target);
        QCOMPARE(file.ReadString("settings", "save" + key, "?"), std::string("0"));
        QCOMPARE(file.ReadString("settings", key, "?"), std::string("first"));

        PlainTarget loaded;
        LoadSettings(file, loaded);
        QVERIFY(!loaded.box(box));
        QCOMPARE(loaded.text(edit), std::string("first"));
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
        const std::string result = ScramblePassword(password.toStdString());
        QCOMPARE(Bytes(result), stored);
        QCOMPARE(result.size(), 2 * static_cast<std::size_t>(password.size()));
        QCOMPARE(Bytes(UnscramblePassword(result)), password);
    }

    void tenthCharacterUsesFirstKeyCharacter()
    {
        const std::string password = "0123456789";
        const std::string stored = ScramblePassword(password);
        QCOMPARE(stored.size(), std::size_t(20));
        for (const char c : stored)
            QVERIFY(static_cast<unsigned char>(c) >= 33 && static_cast<unsigned char>(c) <= 64);
        const unsigned s = static_cast<unsigned char>('9') + static_cast<unsigned char>(ScrambleKey[0]);
        QCOMPARE(stored[18], static_cast<char>(s / 16 + 33));
        QCOMPARE(stored[19], static_cast<char>(s % 16 + 33));
        // Every call starts at the first key character again.
        QCOMPARE(ScramblePassword("9"), stored.substr(18, 2));
    }

    void roundTripOfEveryByte()
    {
        const std::string bytes = AllBytes();
        const std::string stored = ScramblePassword(bytes);
        QCOMPARE(stored.size(), std::size_t(512));
        for (const char c : stored)
            QVERIFY(static_cast<unsigned char>(c) >= 33 && static_cast<unsigned char>(c) <= 64);
        QCOMPARE(Bytes(UnscramblePassword(stored)), Bytes(bytes));

        // And through the file, line breaks and zero bytes included.
        PlainTarget target;
        target.box(Box::Pass) = true;
        target.text(Edit::Pass) = bytes;
        IniFile file(FreshPath());
        SaveSettings(file, target);
        PlainTarget loaded;
        LoadSettings(file, loaded);
        QCOMPARE(Bytes(loaded.text(Edit::Pass)), Bytes(bytes));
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
        QCOMPARE(Bytes(UnscramblePassword(stored.toStdString())), password);

        const std::string path = FileWith("[settings]\nsavepassword=1\npassword=" + stored.toStdString() + "\n");
        PlainTarget loaded;
        LoadSettings(IniFile(path), loaded);
        QVERIFY(loaded.box(Box::Pass));
        QCOMPARE(Bytes(loaded.text(Edit::Pass)), password);
    }

    void readFlag_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("defaultValue");
        QTest::addColumn<bool>("expected");
        QTest::newRow("one") << QByteArray("getheaders=1") << false << true;
        QTest::newRow("two") << QByteArray("getheaders=2") << false << true;
        QTest::newRow("hex-one") << QByteArray("getheaders=0x1") << false << true;
        QTest::newRow("leading-blanks") << QByteArray("getheaders=  1") << false << true;
        QTest::newRow("zero") << QByteArray("getheaders=0") << true << false;
        QTest::newRow("word-falls-back") << QByteArray("getheaders=yes") << false << false;
        QTest::newRow("word-falls-back-to-given-default") << QByteArray("getheaders=yes") << true << true;
        QTest::newRow("trailing-blank-is-no-number") << QByteArray("getheaders=1 ") << false << false;
        QTest::newRow("empty-value") << QByteArray("getheaders=") << false << false;
        QTest::newRow("missing") << QByteArray("other=1") << false << false;
    }
    void readFlag()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, defaultValue);
        QFETCH(bool, expected);
        const IniFile file(FileWith("[settings]\n" + line.toStdString() + "\n"));
        QCOMPARE(ReadFlag(file, "getheaders", defaultValue), expected);
    }

    void gridLinesTwoSavedBackAsOne()
    {
        IniFile file(FileWith("[settings]\ngridlines=2\n"));
        PlainTarget target;
        LoadSettings(file, target);
        QVERIFY(target.box(Box::Grid));
        SaveSettings(file, target);
        QCOMPARE(file.ReadString("settings", "gridlines", "?"), std::string("1"));
        QVERIFY(ReadAll(file.FileName()).starts_with("[settings]\ngridlines=1\n"));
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
        PlainTarget target;
        target.box(Box::User) = true;
        target.box(Box::Server) = true;
        target.text(Edit::User) = value.toStdString();
        target.text(Edit::Server) = value.toStdString();
        IniFile file(FreshPath());
        SaveSettings(file, target);
        const std::string written = ReadAll(file.FileName());
        QVERIFY(written.find("\nusername=" + value.toStdString() + "\n") != std::string::npos);
        QVERIFY(written.find("\nserver=" + value.toStdString() + "\n") != std::string::npos);

        // A second save replaces the lines with the same text again.
        SaveSettings(file, target);
        PlainTarget loaded;
        LoadSettings(file, loaded);
        QCOMPARE(Bytes(loaded.text(Edit::User)), value);
        QCOMPARE(Bytes(loaded.text(Edit::Server)), value);
    }

    void lineBreakInValueEndsIt()
    {
        IniFile file(FreshPath());
        file.WriteString("settings", "username", "bob\npassword=stolen");
        file.WriteString("settings", "server", "host\r\nsaveserver=1");
        QCOMPARE(ReadAll(file.FileName()), std::string("[settings]\nusername=bob\nserver=host\n"));
        QCOMPARE(file.ReadString("settings", "password", "none"), std::string("none"));
    }

    void reading_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("expected");  // value of settings/username, "<default>" when missing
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
        const IniFile file(FileWith(content.toStdString()));
        QCOMPARE(Bytes(file.ReadString("settings", "username", "<default>")), expected);
    }

    void readingMissingFile()
    {
        const IniFile file(FreshPath());
        QCOMPARE(file.ReadString("settings", "username", "<default>"), std::string("<default>"));
    }

    void writing_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("expected");  // after writing settings/username=new

        QTest::newRow("replaced-in-place")
            << QByteArray("[settings]\na=1\nusername=old\nb=2\n")
            << QByteArray("[settings]\na=1\nusername=new\nb=2\n");
        QTest::newRow("replaced-in-place-any-case")
            << QByteArray("[SETTINGS]\n  UserName = old\n") << QByteArray("[SETTINGS]\nusername=new\n");
        QTest::newRow("only-first-of-two-replaced")
            << QByteArray("[settings]\nusername=a\nusername=b\n") << QByteArray("[settings]\nusername=new\nusername=b\n");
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
            << Raw("[other]\nc=a\0b\n[settings]\n") << Raw("[other]\nc=a\0b\n[settings]\nusername=new\n");
    }
    void writing()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, expected);
        IniFile file(FileWith(content.toStdString()));
        file.WriteString("settings", "username", "new");
        QCOMPARE(Bytes(ReadAll(file.FileName())), expected);
    }

    void saveLeavesOtherLinesAlone()
    {
        const std::string before = "; kept comment\n\n[other]\nusername=someone\nsaveusername=1\n\n"
                                   "[Settings]\nfoo = bar, \"baz\"\nusername=old\n# note\n\n[third]\nx=1";
        IniFile file(FileWith(before));
        PlainTarget target;
        target.box(Box::User) = true;
        target.text(Edit::User) = "new";
        target.box(Box::Server) = true;
        target.text(Edit::Server) = "srv";
        SaveSettings(file, target);
        QCOMPARE(ReadAll(file.FileName()),
                 std::string("; kept comment\n\n[other]\nusername=someone\nsaveusername=1\n\n"
                             "[Settings]\nfoo = bar, \"baz\"\nusername=new\nsaveusername=1\nsavepassword=0\n"
                             "password=\nsaveserver=1\nserver=srv\ngetheaders=0\ngridlines=0\n"
                             "# note\n\n[third]\nx=1"));
        // No leftovers of the replacing files.
        QCOMPARE(Entries(QFileInfo(QString::fromStdString(file.FileName())).absolutePath()),
                 QStringList{"Vellmo.ini"});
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
        IniFile file(FreshPath());
        file.WriteString("settings", "server", value);
        file.WriteString("settings", "getheaders", "1");
        QCOMPARE(file.ReadString("settings", "server", ""), value.substr(0, static_cast<std::size_t>(expected)));
        QCOMPARE(file.ReadString("settings", "getheaders", ""), std::string("1"));
    }

    void newFileOwnerOnly()
    {
        const QString base = dir.filePath("modes");
        const std::string path = (base + "/config/vellmo/Vellmo.ini").toStdString();
        IniFile file(path);
        file.WriteString("settings", "password", "x");
        QCOMPARE(ModeOf(path), 0600u);
        QCOMPARE(ModeOf((base + "/config/vellmo").toStdString()), 0700u);
        QCOMPARE(ModeOf((base + "/config").toStdString()), 0700u);
    }

    void rewriteMakesFileOwnerOnly()
    {
        const std::string path = FileWith("[settings]\nusername=a\n");
        QCOMPARE(::chmod(path.c_str(), 0644), 0);
        IniFile file(path);
        file.WriteString("settings", "username", "b");
        QCOMPARE(ModeOf(path), 0600u);
        QCOMPARE(file.ReadString("settings", "username", ""), std::string("b"));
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
            WriteAll((sub + "/vellmo").toStdString(), old);
            path = (sub + "/vellmo/Vellmo.ini").toStdString();
        } else if (how == "proc") {
            path = "/proc/self/Vellmo.ini";
        } else if (how == "path-is-directory") {
            QVERIFY(QDir().mkpath(QString::fromStdString(path)));
            WriteAll(path + "/inside", old);
        } else if (how == "file-size-limit") {
            WriteAll(path, old);
            limitFileSize = true;
        } else if (how == "read-only-directory") {
            WriteAll(path, old);
            QCOMPARE(::chmod(sub.toLocal8Bit().constData(), 0500), 0);
        }
        const QStringList entriesBefore = Entries(sub);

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
                file.WriteString("settings", "password", "a longer value than the file can hold");
            } catch (const EIniFileException &error) {
                message = QString::fromStdString(error.what());
            } catch (...) {
                message = "another exception";
            }
        }
        QVERIFY(limited);
        if (how == "read-only-directory")
            ::chmod(sub.toLocal8Bit().constData(), 0700);

        QCOMPARE(message, QString::fromStdString("Unable to write to " + path));
        QCOMPARE(Entries(sub), entriesBefore);
        if (how == "file-size-limit" || how == "read-only-directory") {
            QCOMPARE(ReadAll(path), old);
            QCOMPARE(file.ReadString("settings", "password", "none"), std::string("none"));
        }
        if (how == "blocked-directory")
            QCOMPARE(ReadAll((sub + "/vellmo").toStdString()), old);
    }

    void failedSaveStopsAtFailingWrite()
    {
        // The first three writes replace lines by lines of the same length; the fourth adds
        // "saveserver" and cannot. The flags after it would fit but must not be written.
        const std::string old = "[settings]\nsaveusername=1\nsavepassword=1\npassword=\ngetheaders=1\ngridlines=1\n";
        IniFile file(FileWith(old));
        PlainTarget target;
        QString message;
        bool limited = false;
        {
            FileSizeLimit limit(old.size());
            limited = limit.ok;
            try {
                SaveSettings(file, target);
            } catch (const EIniFileException &error) {
                message = QString::fromStdString(error.what());
            }
        }
        QVERIFY(limited);
        QCOMPARE(message, QString::fromStdString("Unable to write to " + file.FileName()));
        QCOMPARE(ReadAll(file.FileName()),
                 std::string("[settings]\nsaveusername=0\nsavepassword=0\npassword=\ngetheaders=1\ngridlines=1\n"));
    }

    void defaultPath_data()
    {
        QTest::addColumn<QByteArray>("config");  // "<unset>" for no variable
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
        const std::string path = DefaultSettingsPath();
        qputenv("HOME", oldHome);
        if (hadConfig)
            qputenv("XDG_CONFIG_HOME", oldConfig);
        else
            qunsetenv("XDG_CONFIG_HOME");
        QCOMPARE(Bytes(path), expected);
    }
};

QTEST_APPLESS_MAIN(TestSettings)
#include "tst_settings.moc"
