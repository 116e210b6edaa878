// The message list's model, column by column: the captions, what each column shows and sorts
// by, the size's tooltip, the dash of a deletion sent, and the number of each row.
#include "MessageListModelTests.h"
#include "TestClasses.h"
#include "text/DisplayText.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>

using vellmo::HeaderValues;
using vellmo::Message;
using namespace vellmo::test::listmodel;

namespace {

// Builds a message through message(number) and attaches a new shared HeaderValues; a nullopt
// argument leaves that field absent, which the tests use for a header that was read but not
// decoded.
Message withHeaders(std::uint32_t number, std::optional<std::string> from, std::optional<std::string> subject,
                    std::optional<double> date)
{
    Message m = message(number);
    auto headers = std::make_shared<HeaderValues>();
    headers->from = std::move(from);
    headers->subject = std::move(subject);
    headers->date = date;
    // Only messages built here carry headers; a message without them shows "-" in From, Subject
    // and Date.
    m.headers = std::move(headers);
    return m;
}

} // namespace

// Each *_data slot fills a table of rows that the slot of the same name reads back with QFETCH,
// once per row.
class TestMessageListModelColumns : public QObject {
    Q_OBJECT

private slots:
    void columnsAndCaptions();
    void shownTexts_data();
    void shownTexts();
    void sortValues_data();
    void sortValues();
    void sizeTooltip_data();
    void sizeTooltip();
    void deletionSentShowsDash();
    void numberAtRow();
};

void TestMessageListModelColumns::columnsAndCaptions()
{
    Fixture f;
    // An empty fixture already reports all five columns, so captions are there before any message
    // arrives.
    QCOMPARE(f.model.columnCount(), 5);
    QCOMPARE(f.model.rowCount(), 0);
    const QStringList captions{"#", "Size", "From", "Subject", "Date"};
    for (int column = 0; column < 5; ++column)
        QCOMPARE(f.model.headerData(column, Qt::Horizontal).toString(), captions[column]);
    // Rows have no vertical caption: the model returns an invalid QVariant for it.
    QVERIFY(!f.model.headerData(0, Qt::Vertical).isValid());
    QCOMPARE(MessageListModel::NumberColumn, 0);
    QCOMPARE(MessageListModel::SizeColumn, 1);
    QCOMPARE(MessageListModel::DateColumn, 4);
    // A table: rows have no children.
    f.fill(1, 2);
    // Asking with a row's index as parent gives no rows and no columns, so a view treats the model
    // as a flat table.
    QCOMPARE(f.model.rowCount(f.model.index(0, 0)), 0);
    QCOMPARE(f.model.columnCount(f.model.index(0, 0)), 0);
}

void TestMessageListModelColumns::shownTexts_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("hasHeaders");
    QTest::addColumn<QByteArray>("from");    // "<none>": not decoded
    QTest::addColumn<QByteArray>("subject"); // "<none>": not decoded
    QTest::addColumn<double>("date");        // NaN: no date
    QTest::addColumn<QStringList>("shown");
    // QTest cannot carry an empty optional, so NaN stands for "no date" and shownTexts turns it
    // into nullopt with std::isnan.
    const double noDate = std::numeric_limits<double>::quiet_NaN();
    // The expected date text comes from dateTimeText itself, so this row checks that the column
    // uses that function rather than fixing a format.
    const double may9 = 45421.0 + 0.5;
    QTest::newRow("headers-not-read-yet") << 3 << qint64(1200) << false << QByteArray() << QByteArray() << noDate
                                          << QStringList{"3", "1200", "-", "-", "-"};
    // A size of -1 shows as an empty cell, while a size of 0 still shows "0".
    QTest::newRow("size-unknown-is-empty") << 4 << qint64(-1) << false << QByteArray() << QByteArray() << noDate
                                           << QStringList{"4", "", "-", "-", "-"};
    QTest::newRow("size-zero") << 5 << qint64(0) << false << QByteArray() << QByteArray() << noDate
                               << QStringList{"5", "0", "-", "-", "-"};
    // 5000000000 does not fit in 32 bits; the cell must show it whole.
    QTest::newRow("size-beyond-32-bits") << 6 << qint64(5000000000) << false << QByteArray() << QByteArray() << noDate
                                         << QStringList{"6", "5000000000", "-", "-", "-"};
    QTest::newRow("all-headers") << 1 << qint64(700) << true << QByteArray("Alice <alice@example.org>")
                                 << QByteArray("Hello") << may9
                                 << QStringList{"1", "700", "Alice <alice@example.org>", "Hello", dateTimeText(may9)};
    QTest::newRow("fields-not-decoded") << 2 << qint64(700) << true << QByteArray("<none>") << QByteArray("<none>")
                                        << noDate << QStringList{"2", "700", "-", "-", "-"};
    // The UTF-8 bytes C3 BC and C3 9F decode to two characters, not four.
    QTest::newRow("utf8-subject") << 7 << qint64(1) << true << QByteArray("x") << QByteArray("Gr\xC3\xBC\xC3\x9F" "e")
                                  << noDate << QStringList{"7", "1", "x", QStringLiteral("Gr\u00FC\u00DFe"), "-"};
    // Bytes that are not valid UTF-8, such as FC and E9 here, become one Latin-1 character each.
    QTest::newRow("latin1-bytes-one-character-each")
        << 8 << qint64(1) << true << QByteArray("J\xFCrgen") << QByteArray("caf\xE9") << noDate
        << QStringList{"8", "1", QStringLiteral("J\u00FCrgen"), QStringLiteral("caf\u00E9"), "-"};
    // A decoded but empty subject shows empty, unlike an absent one, which shows "-".
    QTest::newRow("empty-subject-is-empty") << 9 << qint64(1) << true << QByteArray("x") << QByteArray("") << noDate
                                            << QStringList{"9", "1", "x", "", "-"};
    // A decoded sender or subject can neither break its row nor turn a name around.
    QTest::newRow("controls-and-bidi-shown-as-what-they-are")
        << 10 << qint64(1) << true << QByteArray("Bank\nSupport\tTeam")
        << QByteArray("Invoice \xE2\x80\xAE" "fdp.exe") << noDate
        << QStringList{"10", "1", QStringLiteral("Bank^JSupport Team"), QStringLiteral("Invoice \uFFFDfdp.exe"), "-"};
}

void TestMessageListModelColumns::shownTexts()
{
    QFETCH(int, number);
    QFETCH(qint64, size);
    QFETCH(bool, hasHeaders);
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, subject);
    QFETCH(double, date);
    QFETCH(QStringList, shown);
    const auto value = [](const QByteArray &bytes) -> std::optional<std::string> {
        if (bytes == "<none>")
            return std::nullopt;
        return bytes.toStdString();
    };
    Fixture f;
    Message m = hasHeaders ? withHeaders(static_cast<std::uint32_t>(number), value(from), value(subject),
                                         std::isnan(date) ? std::nullopt : std::optional<double>(date))
                           : message(static_cast<std::uint32_t>(number));
    // The size is set after either branch, so rows with and without headers take the data row's
    // size alike.
    m.size = size;
    f.list.append(m);
    f.list.flush();
    QCOMPARE(f.model.rowCount(), 1);
    QStringList row;
    // Reads the display text of all five columns into one list, so a mismatch shows the whole row
    // at once.
    for (int column = 0; column < 5; ++column)
        row << f.model.index(0, column).data().toString();
    QCOMPARE(row, shown);
}

void TestMessageListModelColumns::sortValues_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("headersRead");
    QTest::addColumn<QVariant>("headersUnread");
    // The number sorts as a qint64 even though a message number is a uint32.
    QTest::newRow("number") << int(MessageListModel::NumberColumn) << QVariant(qint64(12)) << QVariant(qint64(13));
    // An unknown size sorts as -1, below every known size including 0.
    QTest::newRow("size-unknown-is-minus-one")
        << int(MessageListModel::SizeColumn) << QVariant(qint64(4096)) << QVariant(qint64(-1));
    // Sorting uses the decoded text; a message without headers sorts by an empty QString, not by
    // the "-" it shows.
    QTest::newRow("from-decoded-text") << int(MessageListModel::FromColumn) << QVariant(QStringLiteral("J\u00FCrgen"))
                                       << QVariant(QString());
    QTest::newRow("subject-decoded-text") << int(MessageListModel::SubjectColumn) << QVariant(QStringLiteral("Hi"))
                                          << QVariant(QString());
    // The date sorts by its raw double; no date gives an invalid QVariant.
    QTest::newRow("date-value") << int(MessageListModel::DateColumn) << QVariant(45421.25) << QVariant();
}

void TestMessageListModelColumns::sortValues()
{
    QFETCH(int, column);
    QFETCH(QVariant, headersRead);
    QFETCH(QVariant, headersUnread);
    Fixture f;
    // The UTF-8 bytes C3 BC decode to the ü expected in the sort value.
    Message first = withHeaders(12, std::string("J\xC3\xBCrgen"), std::string("Hi"), 45421.25);
    first.size = 4096;
    f.list.append(first);
    // The second argument is the size; -1 marks it unknown.
    f.list.append(message(13, -1));
    f.list.flush();
    QCOMPARE(f.model.index(0, column).data(MessageListModel::SortRole), headersRead);
    QCOMPARE(f.model.index(1, column).data(MessageListModel::SortRole), headersUnread);
}

// The size as people read it, 1 KB being 1024 octets; the cell itself keeps the octets.
void TestMessageListModelColumns::sizeTooltip_data()
{
    QTest::addColumn<qint64>("octets");
    QTest::addColumn<QString>("tip");
    // One octet takes the singular "byte"; zero takes the plural.
    QTest::newRow("zero") << qint64(0) << "0 bytes";
    QTest::newRow("one") << qint64(1) << "1 byte";
    QTest::newRow("bytes") << qint64(512) << "512 bytes";
    QTest::newRow("just-below-1-kb") << qint64(1023) << "1023 bytes";
    QTest::newRow("1-kb") << qint64(1024) << "1.0 KB";
    QTest::newRow("1.5-kb") << qint64(1536) << "1.5 KB";
    // 1075 / 1024 is about 1.0498, below the halfway point, so it stays 1.0.
    QTest::newRow("rounds-half-up") << qint64(1075) << "1.0 KB"; // 1.0498
    QTest::newRow("rounds-up") << qint64(1076) << "1.1 KB";     // 1.0508
    // 1048575 / 1024 is about 1023.999 KB, which rounds to 1024.0, so the tip moves up to 1.0 MB.
    QTest::newRow("rounds-into-the-next-unit") << qint64(1048575) << "1.0 MB";
    // 4380000 / 1048576 is about 4.177, shown as 4.2 MB.
    QTest::newRow("4380000") << qint64(4380000) << "4.2 MB";
    QTest::newRow("1-mb") << qint64(1048576) << "1.0 MB";
    QTest::newRow("gb") << qint64(3) * 1024 * 1024 * 1024 << "3.0 GB";
    // 6000000000 / 1073741824 is about 5.588, shown as 5.6 GB.
    QTest::newRow("beyond-32-bits") << qint64(6000000000) << "5.6 GB";
    QTest::newRow("tb") << qint64(1536) * 1024 * 1024 * 1024 << "1.5 TB";
    QTest::newRow("unknown") << qint64(-1) << "";
}

void TestMessageListModelColumns::sizeTooltip()
{
    QFETCH(qint64, octets);
    QFETCH(QString, tip);
    // The C locale makes the decimal separator "." whatever the machine's locale is; the earlier
    // default is put back at the end.
    const QLocale before;
    QLocale::setDefault(QLocale::c());
    Fixture f;
    f.list.append(message(7, octets));
    f.list.flush();
    QCOMPARE(f.model.index(0, MessageListModel::SizeColumn).data(Qt::ToolTipRole).toString(), tip);
    // The tooltip alone is scaled; the cell keeps the exact octet count, or nothing when it is
    // unknown.
    QCOMPARE(f.model.index(0, MessageListModel::SizeColumn).data().toString(),
             octets >= 0 ? QString::number(octets) : QString());
    // Only the size has a tooltip.
    QVERIFY(!f.model.index(0, MessageListModel::NumberColumn).data(Qt::ToolTipRole).isValid());
    QLocale::setDefault(before);
}

void TestMessageListModelColumns::deletionSentShowsDash()
{
    Fixture f;
    f.fill(1, 3);
    // The spy counts how many notifications the flag change sends.
    QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
    // Index 1 holds message 2; only its number cell should turn into a dash.
    f.list.change(1, [](Message &m) { m.deletionSent = true; });
    QCOMPARE(f.column(MessageListModel::NumberColumn), (QStringList{"1", "-", "3"}));
    // It still sorts by its number and keeps its size.
    QCOMPARE(f.model.index(1, MessageListModel::NumberColumn).data(MessageListModel::SortRole), QVariant(qint64(2)));
    QCOMPARE(f.model.index(1, MessageListModel::SizeColumn).data().toString(), QStringLiteral("200"));
    // numberAt still returns the real number behind the dash.
    QCOMPARE(f.model.numberAt(1), 2u);
    // Setting the flag sends exactly one dataChanged.
    QCOMPARE(changed.size(), 1);
    // A refused deletion shows the number again.
    f.list.change(1, [](Message &m) { m.deletionSent = false; });
    QCOMPARE(f.column(MessageListModel::NumberColumn), (QStringList{"1", "2", "3"}));
}

void TestMessageListModelColumns::numberAtRow()
{
    Fixture f;
    // The numbers are out of order, so numberAt can be seen to read each row's message rather than
    // compute a number from the row.
    f.list.append(message(17));
    f.list.append(message(4));
    f.list.flush();
    QCOMPARE(f.model.numberAt(0), 17u);
    QCOMPARE(f.model.numberAt(1), 4u);
    // Rows past either end give 0, both after the last row and at -1.
    QCOMPARE(f.model.numberAt(2), 0u);
    QCOMPARE(f.model.numberAt(-1), 0u);
    // An index past the last row is invalid, so its data is an invalid QVariant.
    QVERIFY(!f.model.index(2, 0).data().isValid());
}

// The macro is paired with the .moc include below, which supplies the Q_OBJECT code for a class
// declared in a .cpp file.
VELLMO_TEST_CLASS(TestMessageListModelColumns);

#include "messagelistmodel_columns.moc"
