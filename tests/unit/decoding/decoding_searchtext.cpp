// The key the filter and the junk rules compare texts by: letter case and accents aside.
#include "text/SearchText.h"

#include "TestClasses.h"

#include <QTest>

class TestSearchText : public QObject {
    Q_OBJECT

private slots:
    // Each row pairs a text with the exact key searchKey must return. Letters are lowered and
    // accents dropped, whether an accent is one character or a base letter followed by a combining
    // mark. The ligature and fullwidth letters fold to plain letters, and a null string gives a
    // null key.
    void keys_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::newRow("ascii") << QStringLiteral("Hello WORLD 42!") << QStringLiteral("hello world 42!");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("accents") << QStringLiteral("Élan Ñandú") << QStringLiteral("elan nandu");
        QTest::newRow("decomposed already") << QStringLiteral("E\u0301lan") << QStringLiteral("elan");
        QTest::newRow("ligature") << QStringLiteral("\uFB01le") << QStringLiteral("file");
        // The capital sharp s lowers to ß and is not expanded to "ss", and the emoji row shows
        // that characters without case pass through unchanged.
        QTest::newRow("capital sharp s") << QStringLiteral("STRAẞE") << QStringLiteral("straße");
        QTest::newRow("greek") << QStringLiteral("ΆΛΦΑ") << QStringLiteral("αλφα");
        QTest::newRow("cyrillic") << QStringLiteral("Привет") << QStringLiteral("привет");
        QTest::newRow("fullwidth") << QStringLiteral("ＳＡＬＥ") << QStringLiteral("sale");
        QTest::newRow("emoji kept") << QStringLiteral("A \U0001F600") << QStringLiteral("a \U0001F600");
    }
    void keys()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QCOMPARE(vellmo::searchKey(text), key);
    }

    // Both the text and the searched word go through searchKey first, so "CAFE" is found in "Café"
    // only because each side lost its case and accent; searchKeyContains itself only ever compares
    // two keys.
    void containment()
    {
        const QString key = vellmo::searchKey(QStringLiteral("Réunion: Café au lait"));
        QVERIFY(vellmo::searchKeyContains(key, vellmo::searchKey(QStringLiteral("CAFE"))));
        QVERIFY(vellmo::searchKeyContains(key, vellmo::searchKey(QStringLiteral("reunion"))));
        QVERIFY(!vellmo::searchKeyContains(key, vellmo::searchKey(QStringLiteral("tea"))));
    }
};

VELLMO_TEST_CLASS(TestSearchText);
#include "decoding_searchtext.moc"
