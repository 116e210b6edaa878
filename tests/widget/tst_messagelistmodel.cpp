// The message list's table model over the session's MessageList: what each column shows and
// sorts by, and how views learn of appended, changed, removed and reordered messages. Every
// case runs under QAbstractItemModelTester, which checks each notification against the data.
#include "mailbox/MessageList.h"
#include "text/DisplayText.h"
#include "ui/main/MessageListModel.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QTreeView>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>

using vellmo::HeaderValues;
using vellmo::Mailbox;
using vellmo::Message;
using vellmo::MessageList;

namespace {

// Builds a message with only its number and size set; its headers stay unset, which the model
// shows as "-" in From, Subject and Date and as an empty QString or invalid QVariant under
// SortRole.
Message message(std::uint32_t number, std::int64_t size = 100)
{
    Message m;
    m.number = number;
    m.size = size;
    return m;
}

// Gives the message a shared HeaderValues; an empty optional stands for a field that was not
// decoded and still shows "-", even though the headers object exists (see fields-not-decoded).
Message withHeaders(std::uint32_t number, std::optional<std::string> from, std::optional<std::string> subject,
                    std::optional<double> date)
{
    Message m = message(number);
    auto headers = std::make_shared<HeaderValues>();
    headers->from = std::move(from);
    headers->subject = std::move(subject);
    headers->date = date;
    m.headers = std::move(headers);
    return m;
}

// A list and its model, checked by the model tester from the start.
struct Fixture {
    // Members initialize in declaration order and are destroyed in reverse, so the list exists
    // before the model built from it and outlives both the model and the tester watching it.
    MessageList list;
    MessageListModel model{list};
    // In QtTest mode the tester turns any inconsistent notification or index into a failure of the
    // running test, so every case below is also checked for signals it does not spy on.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};

    // Appends messages numbered first..last (size 100 * number) and announces them.
    void fill(int first, int last)
    {
        // Sizes grow with the number, e.g. fill(1, 3) gives 100, 200 and 300 octets;
        // deletionSentShowsDash relies on row 1 showing "200". Nothing reaches the model until the
        // flush.
        for (int n = first; n <= last; ++n)
            list.append(message(static_cast<std::uint32_t>(n), 100 * n));
        list.flush();
    }

    // Reads one column top to bottom in the model's current row order, so after a sort it returns
    // the new order.
    QStringList column(int column, int role = Qt::DisplayRole) const
    {
        QStringList texts;
        for (int row = 0; row < model.rowCount(); ++row)
            texts << model.index(row, column).data(role).toString();
        return texts;
    }
};

// The sign of step picks the loop test, so a negative step counts down; numbersFrom(2, 300, 2)
// gives "2", "4", ... "300", 150 entries.
QStringList numbersFrom(int first, int last, int step = 1)
{
    QStringList numbers;
    for (int n = first; step > 0 ? n <= last : n >= last; n += step)
        numbers << QString::number(n);
    return numbers;
}

} // namespace

class TestMessageListModel : public QObject {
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
    void oneInsertionPerFlush();
    void appendsShowOnlyOnceFlushed();
    void changeTellsTheRow();
    void changeBeforeFlushShowsWithTheInsertion();
    void removals_data();
    void removals();
    void manyScatteredRemovalsReset();
    void clearResets();
    void sortReorders_data();
    void sortReorders();
    void persistentIndexFollowsItsMessage();
    void selectionFollowsItsMessages();
};

// Five columns with fixed captions and a fixed order; the column enum values are checked too, so
// code indexing by them stays aligned with the captions.
void TestMessageListModel::columnsAndCaptions()
{
    Fixture f;
    QCOMPARE(f.model.columnCount(), 5);
    QCOMPARE(f.model.rowCount(), 0);
    const QStringList captions{"#", "Size", "From", "Subject", "Date"};
    for (int column = 0; column < 5; ++column)
        QCOMPARE(f.model.headerData(column, Qt::Horizontal).toString(), captions[column]);
    // Rows have no caption in the vertical header: an invalid QVariant, not an empty string.
    QVERIFY(!f.model.headerData(0, Qt::Vertical).isValid());
    QCOMPARE(MessageListModel::NumberColumn, 0);
    QCOMPARE(MessageListModel::SizeColumn, 1);
    QCOMPARE(MessageListModel::DateColumn, 4);
    // A table: rows have no children.
    f.fill(1, 2);
    // Asked with a row's index as parent, the model reports no rows and no columns, so views draw
    // it as a flat table.
    QCOMPARE(f.model.rowCount(f.model.index(0, 0)), 0);
    QCOMPARE(f.model.columnCount(f.model.index(0, 0)), 0);
}

void TestMessageListModel::shownTexts_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("hasHeaders");
    QTest::addColumn<QByteArray>("from");    // "<none>": not decoded
    QTest::addColumn<QByteArray>("subject"); // "<none>": not decoded
    QTest::addColumn<double>("date");        // NaN: no date
    QTest::addColumn<QStringList>("shown");
    const double noDate = std::numeric_limits<double>::quiet_NaN();
    // The expected Date text comes from dateTimeText itself, so this row checks that the column
    // uses that formatting without fixing its output here.
    const double may9 = 45421.0 + 0.5;
    QTest::newRow("headers-not-read-yet") << 3 << qint64(1200) << false << QByteArray() << QByteArray() << noDate
                                          << QStringList{"3", "1200", "-", "-", "-"};
    // A size of -1 means unknown and shows as empty text, while 0 is a real size and shows "0".
    QTest::newRow("size-unknown-is-empty") << 4 << qint64(-1) << false << QByteArray() << QByteArray() << noDate
                                           << QStringList{"4", "", "-", "-", "-"};
    QTest::newRow("size-zero") << 5 << qint64(0) << false << QByteArray() << QByteArray() << noDate
                               << QStringList{"5", "0", "-", "-", "-"};
    // 5000000000 does not fit in 32 bits, so any narrowing of the size on its way to the cell
    // would show a different number.
    QTest::newRow("size-beyond-32-bits") << 6 << qint64(5000000000) << false << QByteArray() << QByteArray() << noDate
                                         << QStringList{"6", "5000000000", "-", "-", "-"};
    QTest::newRow("all-headers") << 1 << qint64(700) << true << QByteArray("Alice <alice@example.org>")
                                 << QByteArray("Hello") << may9
                                 << QStringList{"1", "700", "Alice <alice@example.org>", "Hello", dateTimeText(may9)};
    // A headers object with neither field decoded still shows "-", exactly like a message whose
    // headers were never read.
    QTest::newRow("fields-not-decoded") << 2 << qint64(700) << true << QByteArray("<none>") << QByteArray("<none>")
                                        << noDate << QStringList{"2", "700", "-", "-", "-"};
    // Valid UTF-8 is decoded: each two-byte sequence becomes one character of the expected text.
    QTest::newRow("utf8-subject") << 7 << qint64(1) << true << QByteArray("x") << QByteArray("Gr\xC3\xBC\xC3\x9F" "e")
                                  << noDate << QStringList{"7", "1", "x", QStringLiteral("Gr\u00FC\u00DFe"), "-"};
    // Bytes that are not valid UTF-8 become one character each, e.g. the lone byte 0xFC shows as
    // U+00FC.
    QTest::newRow("latin1-bytes-one-character-each")
        << 8 << qint64(1) << true << QByteArray("J\xFCrgen") << QByteArray("caf\xE9") << noDate
        << QStringList{"8", "1", QStringLiteral("J\u00FCrgen"), QStringLiteral("caf\u00E9"), "-"};
    // A decoded but empty subject shows as empty, not "-", keeping "present but empty" apart from
    // "not decoded".
    QTest::newRow("empty-subject-is-empty") << 9 << qint64(1) << true << QByteArray("x") << QByteArray("") << noDate
                                            << QStringList{"9", "1", "x", "", "-"};
    // A decoded sender or subject can neither break its row nor turn a name around.
    QTest::newRow("controls-and-bidi-shown-as-what-they-are")
        << 10 << qint64(1) << true << QByteArray("Bank\nSupport\tTeam")
        << QByteArray("Invoice \xE2\x80\xAE" "fdp.exe") << noDate
        << QStringList{"10", "1", QStringLiteral("Bank^JSupport Team"), QStringLiteral("Invoice \uFFFDfdp.exe"), "-"};
}

void TestMessageListModel::shownTexts()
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
    // NaN in the data table maps to no date; any other double is kept as a present optional.
    Message m = hasHeaders ? withHeaders(static_cast<std::uint32_t>(number), value(from), value(subject),
                                         std::isnan(date) ? std::nullopt : std::optional<double>(date))
                           : message(static_cast<std::uint32_t>(number));
    // Set afterwards because both builders start from size 100.
    m.size = size;
    f.list.append(m);
    f.list.flush();
    QCOMPARE(f.model.rowCount(), 1);
    QStringList row;
    for (int column = 0; column < 5; ++column)
        row << f.model.index(0, column).data().toString();
    QCOMPARE(row, shown);
}

void TestMessageListModel::sortValues_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("headersRead");
    QTest::addColumn<QVariant>("headersUnread");
    // SortRole gives raw values rather than the shown text: number and size as qint64, From and
    // Subject as decoded QString, the date as a double.
    QTest::newRow("number") << int(MessageListModel::NumberColumn) << QVariant(qint64(12)) << QVariant(qint64(13));
    // Unknown size sorts as -1, below every real size including 0.
    QTest::newRow("size-unknown-is-minus-one")
        << int(MessageListModel::SizeColumn) << QVariant(qint64(4096)) << QVariant(qint64(-1));
    QTest::newRow("from-decoded-text") << int(MessageListModel::FromColumn) << QVariant(QStringLiteral("J\u00FCrgen"))
                                       << QVariant(QString());
    QTest::newRow("subject-decoded-text") << int(MessageListModel::SubjectColumn) << QVariant(QStringLiteral("Hi"))
                                          << QVariant(QString());
    // Without headers the date gives an invalid QVariant, while From and Subject give an empty
    // QString.
    QTest::newRow("date-value") << int(MessageListModel::DateColumn) << QVariant(45421.25) << QVariant();
}

void TestMessageListModel::sortValues()
{
    QFETCH(int, column);
    QFETCH(QVariant, headersRead);
    QFETCH(QVariant, headersUnread);
    Fixture f;
    // The UTF-8 bytes decode to the QString expected in from-decoded-text; row 0 has every header,
    // row 1 none and an unknown size.
    Message first = withHeaders(12, std::string("J\xC3\xBCrgen"), std::string("Hi"), 45421.25);
    first.size = 4096;
    f.list.append(first);
    f.list.append(message(13, -1));
    f.list.flush();
    QCOMPARE(f.model.index(0, column).data(MessageListModel::SortRole), headersRead);
    QCOMPARE(f.model.index(1, column).data(MessageListModel::SortRole), headersUnread);
}

void TestMessageListModel::deletionSentShowsDash()
{
    Fixture f;
    f.fill(1, 3);
    QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
    // change edits the message at list index 1 in place; since that row is already announced, the
    // model reports it with a single dataChanged.
    f.list.change(1, [](Message &m) { m.deletionSent = true; });
    QCOMPARE(f.column(MessageListModel::NumberColumn), (QStringList{"1", "-", "3"}));
    // It still sorts by its number and keeps its size.
    QCOMPARE(f.model.index(1, MessageListModel::NumberColumn).data(MessageListModel::SortRole), QVariant(qint64(2)));
    QCOMPARE(f.model.index(1, MessageListModel::SizeColumn).data().toString(), QStringLiteral("200"));
    // numberAt keeps returning the real number behind the dash.
    QCOMPARE(f.model.numberAt(1), 2u);
    QCOMPARE(changed.size(), 1);
    // A refused deletion shows the number again.
    f.list.change(1, [](Message &m) { m.deletionSent = false; });
    // Clearing the flag brings "2" back, so the dash depends on the flag alone.
    QCOMPARE(f.column(MessageListModel::NumberColumn), (QStringList{"1", "2", "3"}));
}

void TestMessageListModel::numberAtRow()
{
    Fixture f;
    f.list.append(message(17));
    f.list.append(message(4));
    f.list.flush();
    QCOMPARE(f.model.numberAt(0), 17u);
    QCOMPARE(f.model.numberAt(1), 4u);
    // Rows outside 0..rowCount()-1, past the end or negative, give 0 rather than a number.
    QCOMPARE(f.model.numberAt(2), 0u);
    QCOMPARE(f.model.numberAt(-1), 0u);
    // An index beyond the last row is invalid, so its data is an invalid QVariant.
    QVERIFY(!f.model.index(2, 0).data().isValid());
}

void TestMessageListModel::oneInsertionPerFlush()
{
    Fixture f;
    QSignalSpy inserted(&f.model, &QAbstractItemModel::rowsInserted);
    for (int n = 1; n <= 40; ++n)
        f.list.append(message(static_cast<std::uint32_t>(n)));
    f.list.flush();
    // Forty appends before one flush come out as a single rowsInserted spanning rows 0 to 39, not
    // forty signals.
    QCOMPARE(inserted.size(), 1);
    // rowsInserted carries parent, first and last, so [1] and [2] are the inserted row range.
    QCOMPARE(inserted[0][1].toInt(), 0);
    QCOMPARE(inserted[0][2].toInt(), 39);
    QCOMPARE(f.model.rowCount(), 40);

    // The next piece of the reply is one more insertion, after the rows already shown.
    for (int n = 41; n <= 43; ++n)
        f.list.append(message(static_cast<std::uint32_t>(n)));
    f.list.flush();
    QCOMPARE(inserted.size(), 2);
    // The second flush announces only rows 40..42 after the 40 already shown.
    QCOMPARE(inserted[1][1].toInt(), 40);
    QCOMPARE(inserted[1][2].toInt(), 42);
    QCOMPARE(f.model.rowCount(), 43);

    // A flush with nothing new tells nothing.
    f.list.flush();
    QCOMPARE(inserted.size(), 2);
    // Rows keep append order, 1 to 43.
    QCOMPARE(f.column(MessageListModel::NumberColumn), numbersFrom(1, 43));
}

void TestMessageListModel::appendsShowOnlyOnceFlushed()
{
    Fixture f;
    f.fill(1, 2);
    f.list.append(message(3));
    // The pending append is invisible: rowCount and the data stay at two rows until the flush.
    QCOMPARE(f.model.rowCount(), 2);
    QCOMPARE(f.column(MessageListModel::NumberColumn), (QStringList{"1", "2"}));
    f.list.flush();
    QCOMPARE(f.model.rowCount(), 3);
    QCOMPARE(f.column(MessageListModel::NumberColumn), (QStringList{"1", "2", "3"}));
}

void TestMessageListModel::changeTellsTheRow()
{
    Fixture f;
    f.fill(1, 3);
    QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
    f.list.change(2, [](Message &m) {
        auto headers = std::make_shared<HeaderValues>();
        headers->from = "carol@example.org";
        headers->subject = "Minutes";
        m.headers = headers;
    });
    // One dataChanged for the one changed row.
    QCOMPARE(changed.size(), 1);
    const auto topLeft = changed[0][0].value<QModelIndex>();
    const auto bottomRight = changed[0][1].value<QModelIndex>();
    // It spans the whole row, columns 0 to 4, so views repaint every column of that message.
    QCOMPARE(topLeft.row(), 2);
    QCOMPARE(topLeft.column(), 0);
    QCOMPARE(bottomRight.row(), 2);
    QCOMPARE(bottomRight.column(), 4);
    QCOMPARE(f.column(MessageListModel::FromColumn), (QStringList{"-", "-", "carol@example.org"}));
    QCOMPARE(f.column(MessageListModel::SubjectColumn), (QStringList{"-", "-", "Minutes"}));
}

void TestMessageListModel::changeBeforeFlushShowsWithTheInsertion()
{
    Fixture f;
    f.fill(1, 1);
    f.list.append(message(2));
    QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&f.model, &QAbstractItemModel::rowsInserted);
    // The view does not know the row yet: nothing to tell it until the row comes.
    f.list.change(1, [](Message &m) { m.deletionSent = true; });
    QCOMPARE(changed.size(), 0);
    f.list.flush();
    QCOMPARE(inserted.size(), 1);
    // The inserted row already carries the change: message 2 shows "-".
    QCOMPARE(f.column(MessageListModel::NumberColumn), (QStringList{"1", "-"}));
}

void TestMessageListModel::removals_data()
{
    QTest::addColumn<QList<int>>("indexes");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QList<int>>("removedRanges"); // first, last of each rowsRemoved, in order
    QTest::newRow("one-message") << QList<int>{2} << QStringList{"1", "2", "4", "5", "6"} << QList<int>{2, 2};
    QTest::newRow("neighbours-in-one-run") << QList<int>{1, 2, 3} << QStringList{"1", "5", "6"} << QList<int>{1, 3};
    // Runs 0..1 and 4 are reported bottom first: removing 0..1 first would shift message 5 from
    // row 4 to row 2, so a later range of 4, 4 would point past the shown rows.
    QTest::newRow("two-runs-last-first")
        << QList<int>{0, 1, 4} << QStringList{"3", "4", "6"} << QList<int>{4, 4, 0, 1};
    // Removing every row is still one run, 0 to 5, not a reset.
    QTest::newRow("every-message") << QList<int>{0, 1, 2, 3, 4, 5} << QStringList{} << QList<int>{0, 5};
    // An empty index list sends no signal at all.
    QTest::newRow("nothing") << QList<int>{} << QStringList{"1", "2", "3", "4", "5", "6"} << QList<int>{};
}

void TestMessageListModel::removals()
{
    QFETCH(QList<int>, indexes);
    QFETCH(QStringList, left);
    QFETCH(QList<int>, removedRanges);
    Fixture f;
    f.fill(1, 6);
    QSignalSpy removed(&f.model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&f.model, &QAbstractItemModel::modelReset);
    // remove takes list indexes, not message numbers; here index i holds message i + 1, so index 2
    // removes message 3.
    f.list.remove(std::vector<int>(indexes.begin(), indexes.end()));
    QList<int> ranges;
    for (const QList<QVariant> &signal : removed)
        ranges << signal[1].toInt() << signal[2].toInt();
    QCOMPARE(ranges, removedRanges);
    // None of these removals turns into a reset.
    QCOMPARE(reset.size(), 0);
    QCOMPARE(f.model.rowCount(), left.size());
    QCOMPARE(f.column(MessageListModel::NumberColumn), left);
}

void TestMessageListModel::manyScatteredRemovalsReset()
{
    Fixture f;
    f.fill(1, 300);
    QSignalSpy removed(&f.model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&f.model, &QAbstractItemModel::modelReset);
    // Every second message: 150 runs of one.
    std::vector<int> odd;
    // Indexes 0, 2, ... 298 hold messages 1, 3, ... 299, leaving the even numbers.
    for (int i = 0; i < 300; i += 2)
        odd.push_back(i);
    f.list.remove(odd);
    // The 150 separate runs come out as one modelReset and no rowsRemoved at all.
    QCOMPARE(reset.size(), 1);
    QCOMPARE(removed.size(), 0);
    QCOMPARE(f.model.rowCount(), 150);
    QCOMPARE(f.column(MessageListModel::NumberColumn), numbersFrom(2, 300, 2));

    // Afterwards the model follows additions as before.
    QSignalSpy inserted(&f.model, &QAbstractItemModel::rowsInserted);
    f.list.append(message(301));
    f.list.flush();
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(f.model.rowCount(), 151);
    // Message 301 lands as row 150, after the 150 that remained.
    QCOMPARE(f.model.index(150, 0).data().toString(), QStringLiteral("301"));
}

void TestMessageListModel::clearResets()
{
    Fixture f;
    f.fill(1, 5);
    // This pending append is dropped by clear too: it does not come back with the next flush.
    f.list.append(message(6)); // not announced yet
    QSignalSpy reset(&f.model, &QAbstractItemModel::modelReset);
    f.list.clear();
    // clear sends one modelReset, even with an append still pending.
    QCOMPARE(reset.size(), 1);
    QCOMPARE(f.model.rowCount(), 0);
    f.fill(7, 8);
    QCOMPARE(f.column(MessageListModel::NumberColumn), (QStringList{"7", "8"}));
}

void TestMessageListModel::sortReorders_data()
{
    QTest::addColumn<QList<qint64>>("sizes"); // of messages 1, 2, 3, ...
    QTest::addColumn<int>("key");             // 0: number, 1: size
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QStringList>("numbers");
    const QList<qint64> sizes{500, 1200, 800};
    QTest::newRow("number-descending") << sizes << 0 << true << QStringList{"3", "2", "1"};
    QTest::newRow("number-ascending") << sizes << 0 << false << QStringList{"1", "2", "3"};
    // Sizes 500, 1200 and 800 for messages 1..3: descending gives 2, 3, 1.
    QTest::newRow("size-descending") << sizes << 1 << true << QStringList{"2", "3", "1"};
    QTest::newRow("size-ascending") << sizes << 1 << false << QStringList{"1", "3", "2"};
    // The sort is stable: messages 2 and 4, both 700, keep their order, as do 1 and 3 at 500.
    QTest::newRow("equal-sizes-keep-their-order")
        << QList<qint64>{500, 700, 500, 700} << 1 << true << QStringList{"2", "4", "1", "3"};
    // Unknown size, -1, sorts below 0: last when descending, first when ascending.
    QTest::newRow("unknown-size-below-every-size-descending")
        << QList<qint64>{-1, 0, 300} << 1 << true << QStringList{"3", "2", "1"};
    QTest::newRow("unknown-size-below-every-size-ascending")
        << QList<qint64>{300, -1, 0} << 1 << false << QStringList{"2", "3", "1"};
}

void TestMessageListModel::sortReorders()
{
    QFETCH(QList<qint64>, sizes);
    QFETCH(int, key);
    QFETCH(bool, descending);
    QFETCH(QStringList, numbers);
    Fixture f;
    for (qsizetype i = 0; i < sizes.size(); ++i)
        f.list.append(message(static_cast<std::uint32_t>(i + 1), sizes[i]));
    f.list.flush();
    QSignalSpy aboutToChange(&f.model, &QAbstractItemModel::layoutAboutToBeChanged);
    QSignalSpy changed(&f.model, &QAbstractItemModel::layoutChanged);
    // key 0 picks Number, any other value Size.
    f.list.sort(key == 0 ? Mailbox::SortKey::Number : Mailbox::SortKey::Size, descending);
    // A sort is exactly one layout change pair, which lets persistent indexes and selections be
    // moved rather than dropped.
    QCOMPARE(aboutToChange.size(), 1);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(f.column(MessageListModel::NumberColumn), numbers);
}

void TestMessageListModel::persistentIndexFollowsItsMessage()
{
    Fixture f;
    f.fill(1, 5);
    // Row 1 holds message 2 (size 200), row 4 message 5.
    const QPersistentModelIndex second(f.model.index(1, MessageListModel::SizeColumn));
    const QPersistentModelIndex last(f.model.index(4, MessageListModel::NumberColumn));
    // Descending by number gives 5, 4, 3, 2, 1: message 2 moves to row 3, message 5 to row 0, and
    // the column is kept.
    f.list.sort(Mailbox::SortKey::Number, true);
    QVERIFY(second.isValid());
    QCOMPARE(second.row(), 3);
    QCOMPARE(second.column(), int(MessageListModel::SizeColumn));
    QCOMPARE(second.data().toString(), QStringLiteral("200"));
    QCOMPARE(last.row(), 0);
    QCOMPARE(last.data().toString(), QStringLiteral("5"));

    // Removing a message before it moves it up; removing it invalidates it.
    f.list.remove({0});
    // Removing index 0, now message 5, moves message 2 from row 3 to row 2.
    QCOMPARE(second.row(), 2);
    // Index 2 is now message 2 itself.
    f.list.remove({2});
    QVERIFY(!second.isValid());
}

void TestMessageListModel::selectionFollowsItsMessages()
{
    Fixture f;
    f.list.append(message(1, 500));
    f.list.append(message(2, 1200));
    f.list.append(message(3, 800));
    f.list.append(message(4, 100));
    f.list.flush();
    QTreeView view;
    view.setModel(&f.model);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    QItemSelectionModel *selection = view.selectionModel();
    // Messages 1 and 3 are selected as whole rows; message 3 is also current.
    selection->select(f.model.index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->select(f.model.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->setCurrentIndex(f.model.index(2, 0), QItemSelectionModel::NoUpdate);

    f.list.sort(Mailbox::SortKey::Size, true); // 2, 3, 1, 4
    QCOMPARE(f.column(MessageListModel::NumberColumn), (QStringList{"2", "3", "1", "4"}));
    QStringList selected;
    for (const QModelIndex &row : selection->selectedRows())
        selected << row.data().toString();
    // The order of selectedRows is not relied on, so the texts are sorted before comparing.
    selected.sort();
    QCOMPARE(selected, (QStringList{"1", "3"}));
    QCOMPARE(selection->selectedRows().size(), 2);
    // The current index moved with message 3 to row 1.
    QCOMPARE(selection->currentIndex().data().toString(), QStringLiteral("3"));
    // Whole rows stay selected.
    for (int column = 0; column < 5; ++column) {
        QVERIFY(selection->isSelected(f.model.index(1, column)));
        QVERIFY(selection->isSelected(f.model.index(2, column)));
        QVERIFY(!selection->isSelected(f.model.index(0, column)));
    }
}

// The size as people read it, 1 KB being 1024 octets; the cell itself keeps the octets.
void TestMessageListModel::sizeTooltip_data()
{
    QTest::addColumn<qint64>("octets");
    QTest::addColumn<QString>("tip");
    // Below 1024 the size is in bytes, with the singular only for exactly 1.
    QTest::newRow("zero") << qint64(0) << "0 bytes";
    QTest::newRow("one") << qint64(1) << "1 byte";
    QTest::newRow("bytes") << qint64(512) << "512 bytes";
    QTest::newRow("just-below-1-kb") << qint64(1023) << "1023 bytes";
    // From 1024 on, one decimal in the largest unit that keeps the value at least 1.
    QTest::newRow("1-kb") << qint64(1024) << "1.0 KB";
    QTest::newRow("1.5-kb") << qint64(1536) << "1.5 KB";
    QTest::newRow("rounds-half-up") << qint64(1075) << "1.0 KB"; // 1.0498
    QTest::newRow("rounds-up") << qint64(1076) << "1.1 KB";     // 1.0508
    // 1048575 / 1024 is 1023.999 KB, which rounds to 1024.0 and is therefore shown as 1.0 MB, not
    // 1024.0 KB.
    QTest::newRow("rounds-into-the-next-unit") << qint64(1048575) << "1.0 MB";
    // 4380000 / 1048576 is about 4.177, shown as 4.2 MB.
    QTest::newRow("4380000") << qint64(4380000) << "4.2 MB";
    QTest::newRow("1-mb") << qint64(1048576) << "1.0 MB";
    QTest::newRow("gb") << qint64(3) * 1024 * 1024 * 1024 << "3.0 GB";
    // 6000000000 / 1073741824 is about 5.588, giving 5.6 GB.
    QTest::newRow("beyond-32-bits") << qint64(6000000000) << "5.6 GB";
    // 1536 GB is 1.5 TB.
    QTest::newRow("tb") << qint64(1536) * 1024 * 1024 * 1024 << "1.5 TB";
    // Unknown size, -1, has an empty tooltip.
    QTest::newRow("unknown") << qint64(-1) << "";
}

void TestMessageListModel::sizeTooltip()
{
    QFETCH(qint64, octets);
    QFETCH(QString, tip);
    // The C locale makes the decimal separator a point whatever the system locale; the previous
    // default is kept to restore at the end.
    const QLocale before;
    QLocale::setDefault(QLocale::c());
    Fixture f;
    f.list.append(message(7, octets));
    f.list.flush();
    QCOMPARE(f.model.index(0, MessageListModel::SizeColumn).data(Qt::ToolTipRole).toString(), tip);
    // The Display text stays the exact octet count; an unknown size shows empty.
    QCOMPARE(f.model.index(0, MessageListModel::SizeColumn).data().toString(),
             octets >= 0 ? QString::number(octets) : QString());
    // Only the size has a tooltip.
    QVERIFY(!f.model.index(0, MessageListModel::NumberColumn).data(Qt::ToolTipRole).isValid());
    QLocale::setDefault(before);
}

QTEST_MAIN(TestMessageListModel)
#include "tst_messagelistmodel.moc"
