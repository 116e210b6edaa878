// Select Junk in the main window: the rules file beside the settings file picks rows, the
// allow list keeps its senders out, each picked row says which rule picked it, the headers a
// rule needs are fetched first, and nothing is deleted until the user presses Delete.
#include "FakeServerWindow.h"
#include "TestClasses.h"
#include "ui/main/MainWindow.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

using namespace vellmo::test;

namespace {

// The settings file's path in `dir`, beside a rules file with this text (none when empty).
QString settingsBesideRules(const QTemporaryDir &dir, const QByteArray &rules)
{
    QFile file(dir.filePath(QStringLiteral("Vellmo-rules.json")));
    if (!rules.isEmpty() && (!file.open(QIODevice::WriteOnly) || file.write(rules) != rules.size()))
        qFatal("cannot write the rules file");
    return dir.filePath(QStringLiteral("Vellmo.ini"));
}

// A window whose settings directory holds this rules file.
struct JunkWindow {
    explicit JunkWindow(const QByteArray &rules) : window({}, settingsBesideRules(dir, rules)) {}
    QTemporaryDir dir;
    FakeServerWindow window;
};

const QByteArray kRules = R"({"rules": [
    {"kind": "header", "field": "Subject", "test": "contains", "value": "viagra"},
    {"kind": "size", "octets": 1000}
  ],
  "allowed": ["friend@example.org"]})";

} // namespace

class TestMainWindowJunk : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void selectJunkSelectsWhatTheRulesPick()
    {
        JunkWindow junk(kRules);
        FakeServerWindow &w = junk.window;
        w.edit("userEdit")->setFocus();
        w.listWithHeaders({"1 500", "2 2000", "3 5000", "4 100"},
                           {{"From: a@example.com", "Subject: Cheap VIAGRA"},
                            {"From: b@example.com", "Subject: Hi"},
                            {"From: Friend <friend@example.org>", "Subject: a viagra joke"},
                            {"From: c@example.com", "Subject: hello"}});
        QCOMPARE(w.status(), QStringLiteral("4 messages"));
        QTest::keyClick(w.form.get(), Qt::Key_J, Qt::ControlModifier);
        QCOMPARE(w.selectedRows(), (QList<int>{0, 1}));
        QCOMPARE(w.status(), QStringLiteral("The junk rules picked 2 messages: Delete deletes them"));
        QCOMPARE(w.sent(), QByteArrayList{}); // picking asks the server nothing
        // Each picked row tells which rule picked it, to the eye and to a screen reader.
        const QModelIndex first = w.list()->model()->index(0, 2);
        QCOMPARE(first.data(Qt::ToolTipRole).toString(),
                 QStringLiteral("Picked by the junk rule: Subject contains \"viagra\""));
        QCOMPARE(first.data(Qt::AccessibleDescriptionRole).toString(), first.data(Qt::ToolTipRole).toString());
        QVERIFY(w.list()->model()->index(1, 1).data(Qt::ToolTipRole).toString().endsWith(
            QStringLiteral("Picked by the junk rule: Size over 1000 bytes")));
        QVERIFY(w.list()->model()->index(2, 2).data(Qt::ToolTipRole).isNull());

        // Delete deletes what was picked, and only that; the Delete key does it where the
        // focus went.
        QCOMPARE(QApplication::focusWidget(), w.list());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        QCOMPARE(w.sent(), QByteArrayList{"dele 1"});
        w.server("+OK");
        QCOMPARE(w.sent(), QByteArrayList{"dele 2"});
        w.server("+OK");
        QCOMPARE(w.column(0), (QStringList{"3", "4"}));
    }

    // Rows the filter hides are not selected, and the status says how many.
    void hiddenByTheFilter()
    {
        JunkWindow junk(kRules);
        FakeServerWindow &w = junk.window;
        w.listWithHeaders({"1 500", "2 2000"},
                           {{"From: a@example.com", "Subject: viagra"}, {"From: b@example.com", "Subject: big"}});
        QTest::keyClicks(w.get<QLineEdit>("filterEdit"), QStringLiteral("big"));
        QTest::keyClick(w.list(), Qt::Key_J, Qt::ControlModifier);
        QCOMPARE(w.selectedRows(), QList<int>{0});
        QCOMPARE(w.status(),
                 QStringLiteral("The junk rules picked 2 messages (1 hidden by the filter): Delete deletes them"));
    }

    // A rule on a field the list does not show: the headers are fetched again with it first.
    void headersFetchedFirst()
    {
        JunkWindow junk(R"({"rules": [{"kind": "header", "field": "X-Spam-Flag", "test": "is", "value": "yes"}]})");
        FakeServerWindow &w = junk.window;
        w.list({"1 100", "2 200"});
        QTest::keyClick(w.list(), Qt::Key_J, Qt::ControlModifier);
        QCOMPARE(w.sent(), QByteArrayList{"top 1 0"});
        w.server("+OK");
        w.server("Subject: first");
        w.server("X-Spam-Flag:");
        w.server("  YES");
        w.server(".");
        QCOMPARE(w.sent(), QByteArrayList{"top 2 0"});
        w.server("+OK");
        w.server("X-Spam-Flag: NO");
        w.server(".");
        QTRY_COMPARE(w.status(), QStringLiteral("The junk rules picked 1 message: Delete deletes them"));
        QCOMPARE(w.selectedRows(), QList<int>{0});
        // The headers are there now: a second Select Junk asks nothing.
        w.list()->clearSelection();
        QTest::keyClick(w.list(), Qt::Key_J, Qt::ControlModifier);
        QCOMPARE(w.sent(), QByteArrayList{});
        QCOMPARE(w.selectedRows(), QList<int>{0});
    }

    // With Get Headers ticked the listing's headers keep the rules' fields already.
    void fieldsKeptFromTheStart()
    {
        JunkWindow junk(R"({"rules": [{"kind": "header", "field": "List-Unsubscribe", "test": "contains", "value": "@"}]})");
        FakeServerWindow &w = junk.window;
        w.listWithHeaders({"1 100", "2 200"},
                           {{"Subject: news", "List-Unsubscribe: <mailto:leave@example.com>"}, {"Subject: hi"}});
        QTest::keyClick(w.list(), Qt::Key_J, Qt::ControlModifier);
        QCOMPARE(w.sent(), QByteArrayList{});
        QCOMPARE(w.selectedRows(), QList<int>{0});
    }

    // A damaged rules file is said once the window is up; the window works without the rules.
    void damagedRulesFile()
    {
        // The box comes while the window is being shown: it is answered from the event loop.
        QString said;
        QTimer closer;
        closer.setInterval(0);
        QObject::connect(&closer, &QTimer::timeout, [&said] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                said = box->text();
                box->accept();
            }
        });
        closer.start();
        JunkWindow junk("{\"rules\": [ damaged");
        FakeServerWindow &w = junk.window;
        QTRY_VERIFY(!said.isEmpty());
        closer.stop();
        QVERIFY2(said.contains(QStringLiteral("left out")), qPrintable(said));
        w.form->activateWindow();
        QTRY_VERIFY(w.form->isActiveWindow());
        w.list({"1 100"});
        QTest::keyClick(w.list(), Qt::Key_J, Qt::ControlModifier);
        QCOMPARE(w.status(), QStringLiteral("No junk rules: Mailbox, Junk Rules... makes them"));
    }

    void withoutRules()
    {
        JunkWindow junk({});
        FakeServerWindow &w = junk.window;
        w.list({"1 100"});
        w.selectRows({0});
        QTest::keyClick(w.list(), Qt::Key_J, Qt::ControlModifier);
        QCOMPARE(w.status(), QStringLiteral("No junk rules: Mailbox, Junk Rules... makes them"));
        QCOMPARE(w.selectedRows(), QList<int>{0});
        QCOMPARE(w.sent(), QByteArrayList{});
    }
};

VELLMO_TEST_CLASS(TestMainWindowJunk);
#include "mainwindow_junk.moc"
