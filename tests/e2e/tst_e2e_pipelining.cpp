// Dovecot offers PIPELINING and UIDL: the headers of a few hundred varied messages fetched with
// the commands sent ahead are the same as those fetched one command at a time, and every
// message keeps its unique id.
#include "Dovecot.h"
#include "E2eWindow.h"
#include "ui/main/MessageListModel.h"

#include <QComboBox>
#include <QSet>
#include <QTest>

using namespace vellmo::test;

namespace {

constexpr int kCount = 300;
const std::string kUser = "e2e-pipelining";
const std::string kPassword = "Pipe-pw-3";

// Messages with headers of many shapes: display names or none, encoded words, folded
// subjects, dates in several zones, bodies of different lengths.
std::vector<std::string> variedMessages()
{
    std::vector<std::string> messages;
    for (int i = 1; i <= kCount; ++i) {
        const std::string n = std::to_string(i);
        std::string from = i % 3 == 0 ? "sender" + n + "@example.org" : "\"Sender " + n + "\" <s" + n + "@example.org>";
        std::string subject = i % 4 == 0 ? "=?UTF-8?Q?Gr=C3=BC=C3=9Fe_" + n + "?=" : "Subject " + n;
        if (i % 5 == 0)
            subject += "\n  folded " + std::string(static_cast<std::size_t>(i % 40), 'x');
        const std::string date = "Tue, " + std::to_string(1 + i % 28) + " Jan 2004 " + std::to_string(10 + i % 12)
                                 + ":30:15 " + (i % 2 ? "+0200" : "-0500");
        messages.push_back("From: " + from + "\nTo: you@example.org\nSubject: " + subject + "\nDate: " + date
                           + "\nMessage-ID: <" + n + "@example.org>\n\n"
                           + std::string(static_cast<std::size_t>(40 + (i * 97) % 3000), 'b') + "\n");
    }
    return messages;
}

} // namespace

class TestE2ePipelining : public QObject {
    Q_OBJECT

    // The list's rows as shown (every column), with "Get Headers" ticked, under this choice.
    static QList<QStringList> listed(const QString &security, QStringList *ids, bool *pipelined)
    {
        E2eWindow w;
        w.fill(kUser, kPassword, m_server);
        w.get<QComboBox>("securityBox")->setCurrentText(security);
        w.box("headersBox")->setChecked(true);
        w.click("connectButton");
        if (!QTest::qWaitFor([&] { return w.status() == QStringLiteral("300 messages"); }, kServerWaitMs))
            return {};
        *pipelined = w.session().connection().capabilities().pipelining;
        QList<QStringList> columns;
        for (int column = 0; column < MessageListModel::ColumnCount; ++column)
            columns << w.column(column);
        const QAbstractItemModel *model = w.list()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            *ids << model->index(row, 0).data(MessageListModel::UniqueIdRole).toString();
        w.click("connectButton"); // Disconnect
        return columns;
    }

    static inline std::string m_server;

private slots:
    void initTestCase()
    {
        QVERIFY2(m_dovecot.OpenShared(), m_dovecot.error().c_str());
        QVERIFY2(m_dovecot.SetMailbox(kUser, kPassword, variedMessages()), m_dovecot.error().c_str());
        m_server = m_dovecot.server();
    }

    void headersAheadEqualHeadersOneByOne()
    {
        QStringList aheadIds;
        QStringList oneByOneIds;
        bool ahead = false;
        bool oneByOne = true;
        const QList<QStringList> pipelined = listed(QStringLiteral("Automatic"), &aheadIds, &ahead);
        const QList<QStringList> sequential = listed(QStringLiteral("None"), &oneByOneIds, &oneByOne);
        QVERIFY(ahead);
        QVERIFY(!oneByOne);
        QCOMPARE(pipelined.size(), int(MessageListModel::ColumnCount));
        QCOMPARE(pipelined.first().size(), kCount);
        QCOMPARE(pipelined, sequential);
        QCOMPARE(pipelined.at(MessageListModel::SubjectColumn).at(3), QStringLiteral("Grüße 4"));
        QVERIFY(!pipelined.at(MessageListModel::DateColumn).contains(QStringLiteral("-")));

        // Ids where UIDL was asked (not under None, which asks no CAPA): one per message, each
        // its own.
        QCOMPARE(aheadIds.size(), kCount);
        QVERIFY(!aheadIds.contains(QString()));
        QCOMPARE(QSet<QString>(aheadIds.begin(), aheadIds.end()).size(), kCount);
        QCOMPARE(oneByOneIds, QStringList(kCount, QString()));
    }

private:
    Dovecot m_dovecot;
};

QTEST_MAIN(TestE2ePipelining)
#include "tst_e2e_pipelining.moc"
