// The INI file underneath the settings, on real files: what the reader finds in a file, where
// the writer puts a key and what it leaves alone, values that are cut or end at a line break,
// the permissions of what it creates, and writes that fail.
#include "decode/Exceptions.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"

#include "ByteLiterals.h"
#include "FileSystemProbes.h"
#include "ScratchFiles.h"
#include "StdStrings.h"
#include "TestClasses.h"

#include <QTest>

#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

using namespace vellmo;
using namespace vellmo::test;

class TestIniFile : public QObject {
    Q_OBJECT

    ScratchDir files;

private slots:
    void initTestCase() { QVERIFY(files.isValid()); }

    void reading_data()
    {
        QTest::addColumn<QByteArray>("content");
        // "<default>" is the fallback passed to readString, so it shows that no line matched.
        QTest::addColumn<QByteArray>("expected"); // value of settings/username, "<default>" when missing
        QTest::newRow("lf") << QByteArray("[settings]\nusername=bob\n") << QByteArray("bob");
        QTest::newRow("cr-lf") << QByteArray("[settings]\r\nusername=bob\r\nserver=x\r\n") << QByteArray("bob");
        // A lone CR also ends a line, so "server=x" is not read as part of the name.
        QTest::newRow("lone-cr") << QByteArray("[settings]\rusername=bob\rserver=x\r") << QByteArray("bob");
        QTest::newRow("no-final-line-end") << QByteArray("[settings]\nusername=bob") << QByteArray("bob");
        // Section and key match regardless of case.
        QTest::newRow("upper-case-section-and-key") << QByteArray("[SETTINGS]\nUserName=bob\n") << QByteArray("bob");
        QTest::newRow("blanks-around-header") << QByteArray("  [Settings] \t\nusername=bob\n") << QByteArray("bob");
        QTest::newRow("blanks-around-key") << QByteArray("[settings]\n \tusername  =bob\n") << QByteArray("bob");
        // Blanks around the key are dropped, but everything after the first '=' is the value,
        // blanks and later '=' included.
        QTest::newRow("value-is-raw") << QByteArray("[settings]\nusername= bob = x \n") << QByteArray(" bob = x ");
        QTest::newRow("empty-value") << QByteArray("[settings]\nusername=\n") << QByteArray("");
        // With duplicate keys, the first line wins.
        QTest::newRow("first-of-two-lines") << QByteArray("[settings]\nusername=a\nusername=b\n") << QByteArray("a");
        QTest::newRow("key-in-other-section")
            << QByteArray("[other]\nusername=bob\n[settings]\nserver=x\n") << QByteArray("<default>");
        // A key before any header belongs to no section.
        QTest::newRow("key-before-any-section") << QByteArray("username=bob\n[settings]\n") << QByteArray("<default>");
        QTest::newRow("section-missing") << QByteArray("[other]\nusername=bob\n") << QByteArray("<default>");
        QTest::newRow("comment-line") << QByteArray("[settings]\n;username=bob\n") << QByteArray("<default>");
        // The whole key must match; "usernames" is not "username".
        QTest::newRow("similar-key") << QByteArray("[settings]\nusernames=bob\n") << QByteArray("<default>");
        QTest::newRow("empty-file") << QByteArray("") << QByteArray("<default>");
    }
    void reading()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, expected);
        const IniFile file(files.fileWith(content.toStdString()));
        QCOMPARE(Bytes(file.readString("settings", "username", "<default>")), expected);
    }

    void readingMissingFile()
    {
        const IniFile file(files.freshPath());
        QCOMPARE(file.readString("settings", "username", "<default>"), std::string("<default>"));
    }

    void writing_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("expected"); // after writing settings/username=new

        QTest::newRow("replaced-in-place")
            << QByteArray("[settings]\na=1\nusername=old\nb=2\n") << QByteArray("[settings]\na=1\nusername=new\nb=2\n");
        // A replaced line is written anew as "username=new", in the written key's case and without
        // the old blanks.
        QTest::newRow("replaced-in-place-any-case")
            << QByteArray("[SETTINGS]\n  UserName = old\n") << QByteArray("[SETTINGS]\nusername=new\n");
        // Only the line that reading would find is replaced; the later duplicate stays.
        QTest::newRow("only-first-of-two-replaced")
            << QByteArray("[settings]\nusername=a\nusername=b\n")
            << QByteArray("[settings]\nusername=new\nusername=b\n");
        // A new key goes right after the section's last key line, before the blank line and the
        // comment that precede the next section.
        QTest::newRow("appended-after-last-key-line")
            << QByteArray("[settings]\na=1\nb=2\n\n; note\n[other]\nc=3\n")
            << QByteArray("[settings]\na=1\nb=2\nusername=new\n\n; note\n[other]\nc=3\n");
        // In a section with no keys, the new line goes straight after the header.
        QTest::newRow("appended-after-header-of-empty-section")
            << QByteArray("[settings]\n\n[other]\nusername=x\n")
            << QByteArray("[settings]\nusername=new\n\n[other]\nusername=x\n");
        // A last line without a line end first gets one, then the new key follows.
        QTest::newRow("appended-to-last-line-without-end")
            << QByteArray("[settings]\na=1") << QByteArray("[settings]\na=1\nusername=new\n");
        // A missing section is added at the end of the file with its key.
        QTest::newRow("new-section-at-end")
            << QByteArray("; mine\n\n[other]\nusername=x\n")
            << QByteArray("; mine\n\n[other]\nusername=x\n[settings]\nusername=new\n");
        QTest::newRow("new-section-after-line-without-end")
            << QByteArray("[other]\nc=3") << QByteArray("[other]\nc=3\n[settings]\nusername=new\n");
        QTest::newRow("empty-file") << QByteArray("") << QByteArray("[settings]\nusername=new\n");
        // In a file that uses CR LF, the added line ends with CR LF too.
        QTest::newRow("cr-lf-file-keeps-cr-lf")
            << QByteArray("[settings]\r\na=1\r\n\r\n[other]\r\nc=3\r\n")
            << QByteArray("[settings]\r\na=1\r\nusername=new\r\n\r\n[other]\r\nc=3\r\n");
        // The replaced line keeps its own CR LF, and every other line keeps its own ending, lone
        // CR included.
        QTest::newRow("line-ends-of-other-lines-kept")
            << QByteArray("; x\r\n[settings]\nusername=old\r\n[other]\rc=3")
            << QByteArray("; x\r\n[settings]\nusername=new\r\n[other]\rc=3");
        // The literal holds a zero byte inside another section's value; it must survive the
        // rewrite.
        QTest::newRow("zero-bytes-of-other-lines-kept")
            << raw("[other]\nc=a\0b\n[settings]\n") << raw("[other]\nc=a\0b\n[settings]\nusername=new\n");
    }
    void writing()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, expected);
        IniFile file(files.fileWith(content.toStdString()));
        file.writeString("settings", "username", "new");
        QCOMPARE(Bytes(readAll(file.fileName())), expected);
    }

    void writeStringsInOrder()
    {
        IniFile file(files.fileWith("[settings]\nb=old\n[other]\na=x\n"));
        // Existing key b is replaced in place; a and c are appended in the order given.
        file.writeStrings("settings", {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"A", "4"}});
        // "A" is the key "a" again: its line is replaced by the later value.
        QCOMPARE(readAll(file.fileName()), std::string("[settings]\nb=2\nA=4\nc=3\n[other]\na=x\n"));
    }

    void lineBreakInValueEndsIt()
    {
        IniFile file(files.freshPath());
        file.writeString("settings", "username", "bob\npassword=stolen");
        file.writeString("settings", "server", "host\r\nsaveserver=1");
        file.writeString("settings", "other", "x\ry");
        // Each value is cut at its first CR or LF, so the text after a line break never becomes a
        // key of its own.
        QCOMPARE(readAll(file.fileName()), std::string("[settings]\nusername=bob\nserver=host\nother=x\n"));
        // The password smuggled in after the line break was never written.
        QCOMPARE(file.readString("settings", "password", "none"), std::string("none"));

        // The same through a save.
        Settings settings;
        settings.saveUser = true;
        settings.user = "eve\nsavepassword=1";
        settings.saveServer = true;
        settings.server = "pop\r\ngetheaders=1";
        IniFile saved(files.freshPath());
        saveSettings(saved, settings);
        // Through a save, the cut name and server carry no extra key: savepassword and getheaders
        // keep the values the save writes itself, 0.
        QCOMPARE(readAll(saved.fileName()), std::string("[settings]\nsaveusername=1\nusername=eve\nsavepassword=0\n"
                                                        "password=\nsaveserver=1\nserver=pop\ngetheaders=0\n"
                                                        "gridlines=0\n"));
    }

    void longValueCut_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("expected");
        // Values longer than 2047 bytes are cut to 2047.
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
        IniFile file(files.freshPath());
        file.writeString("settings", "server", value);
        file.writeString("settings", "getheaders", "1");
        QCOMPARE(file.readString("settings", "server", ""), value.substr(0, static_cast<std::size_t>(expected)));
        // The key written after the cut value is still read correctly.
        QCOMPARE(file.readString("settings", "getheaders", ""), std::string("1"));
        // Through a load as well.
        const Settings loaded = loadSettings(file);
        QCOMPARE(loaded.server.size(), static_cast<std::size_t>(expected));
        QVERIFY(loaded.getHeaders);
    }

    void newFileOwnerOnly()
    {
        const QString base = files.filePath("modes");
        const std::string path = (base + "/config/vellmo/Vellmo.ini").toStdString();
        IniFile file(path);
        Settings settings;
        settings.savePassword = true;
        settings.password = "x";
        saveSettings(file, settings);
        // A file that a save creates is readable and writable by the owner only.
        QCOMPARE(modeOf(path), 0600u);
        // Each directory the save had to create gets owner-only permissions too.
        QCOMPARE(modeOf((base + "/config/vellmo").toStdString()), 0700u);
        QCOMPARE(modeOf((base + "/config").toStdString()), 0700u);
    }

    void rewriteMakesFileOwnerOnly()
    {
        const std::string path = files.fileWith("[settings]\nusername=a\n");
        QCOMPARE(::chmod(path.c_str(), 0644), 0);
        IniFile file(path);
        file.writeString("settings", "username", "b");
        // Rewriting an existing file also leaves it owner-only, whatever its mode was before.
        QCOMPARE(modeOf(path), 0600u);
        QCOMPARE(file.readString("settings", "username", ""), std::string("b"));
    }

    void failedWrite_data()
    {
        QTest::addColumn<QString>("how");
        // A regular file named vellmo sits where the directory would have to be created.
        QTest::newRow("directory-is-a-regular-file") << "blocked-directory";
        QTest::newRow("directory-under-proc") << "proc";
        // The settings path is itself a directory, with a file inside that must stay untouched.
        QTest::newRow("path-is-a-directory") << "path-is-directory";
        QTest::newRow("disk-full") << "file-size-limit";
        // Permission bits do not stop the superuser, so this case only shows for other users.
        if (::geteuid() != 0)
            QTest::newRow("read-only-directory") << "read-only-directory";
    }
    void failedWrite()
    {
        QFETCH(QString, how);
        const QString sub = files.newDirectory("fail");
        // Each row gets its own directory, so that what a failed write leaves behind can be
        // compared.
        QVERIFY(!sub.isEmpty());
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
        // Starts true, so only the size-limit row can fail the check on the limit.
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
        // The permissions are restored before any comparison, because a failing check returns at
        // once and would leave the directory locked.
        if (how == "read-only-directory")
            ::chmod(sub.toLocal8Bit().constData(), 0700);

        // Every row must fail with the same message, naming the path.
        QCOMPARE(message, QString::fromStdString("Unable to write to " + path));
        // The directory listing is unchanged, so no temporary file is left behind.
        QCOMPARE(entries(sub), entriesBefore);
        if (how == "file-size-limit" || how == "read-only-directory") {
            // Where the old file existed, its content is intact and the new key is not readable.
            QCOMPARE(readAll(path), old);
            QCOMPARE(file.readString("settings", "password", "none"), std::string("none"));
        }
        if (how == "blocked-directory")
            QCOMPARE(readAll((sub + "/vellmo").toStdString()), old);
        if (how == "path-is-directory")
            QCOMPARE(readAll(path + "/inside"), old);
    }
};

VELLMO_TEST_CLASS(TestIniFile);
#include "settings_inifile.moc"
