// The settings file as a file: a save leaves other sections and lines alone, a save that
// cannot be written writes nothing, and a save replaces the file once.
#include "FileSystemProbes.h"
#include "ScratchFiles.h"
#include "SettingsTests.h"
#include "TestClasses.h"
#include "decode/Exceptions.h"

#include <QTest>

#include <string>

using namespace vellmo;
using namespace vellmo::test;
using namespace vellmo::test::settings;

class TestSettingsFile : public QObject {
    Q_OBJECT

    ScratchDir files;

private slots:
    void initTestCase() { QVERIFY(files.isValid()); }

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
        const std::string old = "[settings]\nsaveusername=1\nsavepassword=1\npassword=\ngetheaders=1\ngridlines=1\n";
        IniFile file(files.fileWith(old));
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

        const std::string path = content == "<none>" ? files.emptyDirectoryPath() : files.fileWith(content.toStdString());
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
};

VELLMO_TEST_CLASS(TestSettingsFile);

#include "settings_file.moc"
