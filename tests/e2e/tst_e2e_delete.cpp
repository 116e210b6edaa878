// Deleting messages on a real Dovecot through the main window: Apply removes exactly the
// messages chosen at the Delete click; disconnecting or closing the window without Apply
// leaves the mailbox as it was. Dovecot's Maildir is the judge, and its log tells whether the
// session ended with quit.
#include "Texts.h"
#include "Dovecot.h"
#include "E2eWindow.h"
#include "SampleMailbox.h"

#include <QTest>

using vellmo::test::Dovecot;
using vellmo::test::E2eWindow;
using vellmo::test::fiveMessages;
using vellmo::test::pick;
using vellmo::test::kServerWaitMs;
using vellmo::test::SessionEnds;

namespace {

// Turns 0-based row indexes into the 1-based message numbers shown in the list's first column,
// keeping their order; for example {0, 2, 4} gives "1", "3", "5", and an empty list gives an empty
// list.
QStringList Numbers(const QList<int> &indexes)
{
    QStringList numbers;
    for (const int i : indexes)
        numbers << QString::number(i + 1);
    return numbers;
}

} // namespace

// Each test builds its own mailbox under its own user name on the shared Dovecot, so the tests and
// their data rows do not see each other's mail or session logs.
class TestE2eDelete : public QObject {
    Q_OBJECT

private slots:
    // Every test needs the shared Dovecot; if it cannot be opened, the whole case stops here with
    // the helper's error text.
    void initTestCase()
    {
        QVERIFY2(m_dovecot.OpenShared(), m_dovecot.error().c_str());
    }

    // In each row, selected and left together cover all five messages. Both rows delete exactly
    // two, so the fixed "Deleting 2 messages..." status and "del=2/5" log check fit either row.
    void applyDeletesTheSelected_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QList<int>>("selected"); // rows, 0-based
        QTest::addColumn<QList<int>>("left");     // messages kept, 0-based

        QTest::newRow("second-and-fourth") << "e2e-delete-apply-24" << QList<int>{1, 3} << QList<int>{0, 2, 4};
        QTest::newRow("first-and-last") << "e2e-delete-apply-15" << QList<int>{0, 4} << QList<int>{1, 2, 3};
    }

    // Connects, deletes the chosen rows, checks that the Maildir is untouched until Apply, then
    // applies. It checks the window's log and state, the stored mail, and Dovecot's log line for
    // the session's end.
    void applyDeletesTheSelected()
    {
        QFETCH(QString, user);
        QFETCH(QList<int>, selected);
        QFETCH(QList<int>, left);
        // The sample messages are built from the user name, so each row's mailbox holds distinct
        // mail.
        const std::vector<std::string> five = fiveMessages(user.toStdString());
        QVERIFY2(m_dovecot.SetMailbox(user.toStdString(), "Del-pw-3", five), m_dovecot.error().c_str());
        // The count of this user's session ends before the test, so the wait after Apply can look
        // for exactly one new end.
        const qsizetype endsBefore = SessionEnds(m_dovecot, user.toStdString()).size();

        E2eWindow w;
        w.fill(user, QStringLiteral("Del-pw-3"), QString::fromStdString(m_dovecot.server()));
        w.click("connectButton");
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), QStringLiteral("5 messages"), kServerWaitMs);

        w.selectRows(selected);
        // Checks that the selection really took before Delete is clicked, so a later mismatch
        // points at the deletion and not at the selection.
        QCOMPARE(w.selectedRows(), selected);
        w.click("deleteButton");
        // Compared at once, without waiting: this status must already be shown when the click
        // returns, before any server reply.
        QCOMPARE(w.status(), QStringLiteral("Deleting 2 messages..."));
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), QStringLiteral("3 messages"), kServerWaitMs);
        // The remaining rows keep their original numbers; for rows {1, 3} the column reads "1",
        // "3", "5", not a renumbered list.
        QCOMPARE(w.column(0), Numbers(left));
        QVERIFY(w.button("applyButton")->isEnabled());
        std::vector<std::string> stored;
        QVERIFY2(m_dovecot.Messages(user.toStdString(), stored), m_dovecot.error().c_str());
        // The deletions are only marked on the server; the Maildir still holds all five messages
        // until the session ends with quit.
        QCOMPARE(stored, five); // nothing is gone before quit

        w.click("applyButton");
        // Once the server has committed, the window closes the connection itself.
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), QStringLiteral("Changes applied"), kServerWaitMs);
        const QStringList log = w.logLines();
        QCOMPARE(log.last(), QStringLiteral("Changes applied"));
        // The line before "Changes applied" must be the server's +OK to quit, so the status
        // follows the server's commit and does not run ahead of it.
        QVERIFY2(log[log.size() - 2].startsWith(QStringLiteral("<Server> +OK")), qPrintable(log[log.size() - 2]));
        QVERIFY(!w.session().isConnected());
        QVERIFY(!w.button("applyButton")->isEnabled());

        QVERIFY2(m_dovecot.Messages(user.toStdString(), stored), m_dovecot.error().c_str());
        // pick keeps the messages at the left indexes in their order, so for "first-and-last" the
        // Maildir must hold messages 2, 3 and 4.
        QCOMPARE(stored, pick(five, left));
        // Dovecot writes its session-end line some time after the disconnect, so the test polls
        // until exactly one new end appears.
        QTRY_COMPARE_WITH_TIMEOUT(SessionEnds(m_dovecot, user.toStdString()).size(), endsBefore + 1, kServerWaitMs);
        const QString end = SessionEnds(m_dovecot, user.toStdString()).last();
        // "Logged out" shows that the session ended with quit, and "del=2/5" shows that two of the
        // five messages were deleted.
        QVERIFY2(end.contains(QStringLiteral("Disconnected: Logged out")) && end.contains(QStringLiteral("del=2/5")),
                 qPrintable(end));
    }

    // Three ways to leave with deletions pending: disconnect and confirm, or close the window and
    // then cancel or confirm the question.
    void unappliedDeletesAreKept_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QMessageBox::StandardButton>("answer");

        QTest::newRow("disconnect-confirmed") << "disconnect" << QMessageBox::Ok;
        QTest::newRow("window-closed-cancel") << "close" << QMessageBox::Cancel;
        QTest::newRow("window-closed-ok") << "close" << QMessageBox::Ok;
    }

    void unappliedDeletesAreKept()
    {
        QFETCH(QString, how);
        QFETCH(QMessageBox::StandardButton, answer);
        // The data tag is part of the user name, so each row gets a fresh mailbox and its own
        // session log.
        const std::string user = "e2e-delete-kept-" + QString::fromLatin1(QTest::currentDataTag()).toStdString();
        const std::vector<std::string> five = fiveMessages(user);
        QVERIFY2(m_dovecot.SetMailbox(user, "Keep-pw-4", five), m_dovecot.error().c_str());
        const qsizetype endsBefore = SessionEnds(m_dovecot, user).size();

        E2eWindow w;
        w.fill(user, "Keep-pw-4", m_dovecot.server());
        w.click("connectButton");
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), QStringLiteral("5 messages"), kServerWaitMs);
        w.selectRows({1, 3});
        w.click("deleteButton");
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), QStringLiteral("3 messages"), kServerWaitMs);
        QVERIFY(w.button("applyButton")->isEnabled());

        // Sets the answer before the click or close that brings up the question.
        w.answerButton(answer);
        if (how == QLatin1String("disconnect")) {
            // While connected, the Connect button acts as Disconnect; once the question is
            // confirmed, the window disconnects at once.
            w.click("connectButton");
            QVERIFY(w.dialog().seen);
            QCOMPARE(w.status(), QStringLiteral("Disconnected"));
            QVERIFY(!w.session().isConnected());
            QCOMPARE(w.button("connectButton")->text(), QStringLiteral("&Connect"));
        } else if (answer == QMessageBox::Cancel) {
            // Cancel keeps the window open and connected, the deletions still waiting; then
            // the program ends without a word to the server.
            QVERIFY(!w.form->close());
            QVERIFY(w.dialog().seen);
            QVERIFY(w.form->isVisible());
            QVERIFY(w.session().isConnected());
            QVERIFY(w.button("applyButton")->isEnabled());
            // The settings file is written only when a close goes through, so its absence shows
            // that the close was refused.
            QCOMPARE(QFile::exists(w.path), false); // nothing saved: the close did not happen
            // Destroying the form stands for the program ending while still connected, with no
            // quit sent.
            w.form.reset();
        } else {
            QVERIFY(w.form->close());
            QVERIFY(w.dialog().seen);
            QVERIFY(!w.form->isVisible());
            QCOMPARE(QFile::exists(w.path), true); // the settings were saved: the close went through
            w.form.reset();                         // the program ends
        }
        // All three ways show the same disconnect question.
        QCOMPARE(w.dialog().text, vellmo::test::ShownDisconnectQuestion());

        // The server saw the connection end without quit, and deleted nothing.
        QTRY_COMPARE_WITH_TIMEOUT(SessionEnds(m_dovecot, user).size(), endsBefore + 1, kServerWaitMs);
        const QString end = SessionEnds(m_dovecot, user).last();
        // Without "Logged out", the session ended without quit; "del=0/5" shows that none of the
        // five messages was removed.
        QVERIFY2(!end.contains(QStringLiteral("Logged out")) && end.contains(QStringLiteral("del=0/5")),
                 qPrintable(end));
        std::vector<std::string> stored;
        QVERIFY2(m_dovecot.Messages(user, stored), m_dovecot.error().c_str());
        // The Maildir still holds all five messages, in their original order.
        QCOMPARE(stored, five);
    }

    // Three ways of changing the selection after Delete is clicked: a plain click on row 4, a
    // Ctrl-click that adds it, and Ctrl+A.
    void selectionChangedDuringDeletion_data()
    {
        QTest::addColumn<QString>("change");

        QTest::newRow("click-another-row") << "click";
        QTest::newRow("ctrl-click-adds-a-row") << "ctrl-click";
        QTest::newRow("select-all") << "select-all";
    }

    // Checks that a deletion works on the rows chosen at the Delete click, whatever the user
    // selects while the replies are still on the way.
    void selectionChangedDuringDeletion()
    {
        QFETCH(QString, change);
        const std::string user = "e2e-delete-moved-" + QString::fromLatin1(QTest::currentDataTag()).toStdString();
        const std::vector<std::string> five = fiveMessages(user);
        QVERIFY2(m_dovecot.SetMailbox(user, "Move-pw-5", five), m_dovecot.error().c_str());

        E2eWindow w;
        w.fill(user, "Move-pw-5", m_dovecot.server());
        w.click("connectButton");
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), QStringLiteral("5 messages"), kServerWaitMs);

        // Rows 0 and 2 are messages 1 and 3, the ones that must go.
        w.selectRows({0, 2});
        w.click("deleteButton");
        // Before any reply has come: the user moves on in the list.
        if (change == QLatin1String("click"))
            w.clickRow(4);
        else if (change == QLatin1String("ctrl-click"))
            w.clickRow(4, Qt::ControlModifier);
        else
            QTest::keyClick(w.list(), Qt::Key_A, Qt::ControlModifier);
        // The session is still Deleting, so the selection changed before the deletion finished.
        QCOMPARE(w.session().phase(), vellmo::Phase::Deleting);
        // The selection each change must leave: the plain click replaces it, the Ctrl-click adds
        // row 4, and Ctrl+A selects all five.
        const QList<int> nowSelected = change == QLatin1String("click")        ? QList<int>{4}
                                       : change == QLatin1String("ctrl-click") ? QList<int>{0, 2, 4}
                                                                               : QList<int>{0, 1, 2, 3, 4};
        QCOMPARE(w.selectedRows(), nowSelected);

        QTRY_COMPARE_WITH_TIMEOUT(w.status(), QStringLiteral("3 messages"), kServerWaitMs);
        // Messages 1 and 3 are gone whatever the later selection was, even after select-all.
        QCOMPARE(w.column(0), (QStringList{"2", "4", "5"}));
        w.click("applyButton");
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), QStringLiteral("Changes applied"), kServerWaitMs);
        QVERIFY(!w.session().isConnected());
        std::vector<std::string> stored;
        QVERIFY2(m_dovecot.Messages(user, stored), m_dovecot.error().c_str());
        // Indexes 1, 3 and 4 are messages 2, 4 and 5, the ones kept in the list.
        QCOMPARE(stored, pick(five, {1, 3, 4}));
    }

private:
    // The handle on the shared Dovecot that initTestCase opens; each test sets its own mailbox
    // through it.
    Dovecot m_dovecot;
};

QTEST_MAIN(TestE2eDelete)
#include "tst_e2e_delete.moc"
