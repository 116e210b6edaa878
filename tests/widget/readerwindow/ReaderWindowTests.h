// What the reader window's tests share: the main window over a fake transport with three
// messages, ways into its readers, and their tool buttons found by their names.
#pragma once

#include "FakeServerWindow.h"
#include "textview/PlainTextView.h"
#include "ui/reader/ReaderWindow.h"

#include <QTest>
#include <QToolButton>

namespace vellmo::test::readerwindow {

// The main window over a fake transport, logged in and listing messages 1 to 3. Its readers
// open on the Source tab: these tests look at the message as it was received.
class Mailbox : public FakeServerWindow {
public:
    Mailbox()
    {
        form->setReadersShowSource(true);
        list({"1 1000", "2 1000", "3 1000"});
    }
};

inline QStringList viewLines(const ReaderWindow *reader)
{
    return reader->view()->toPlainText().split(QLatin1Char('\n'));
}

// Lets deleteLater() take effect, as the event loop would.
inline void runDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline QByteArrayList numberedLines(int count)
{
    QByteArrayList lines;
    for (int i = 0; i < count; ++i)
        lines << "line " + QByteArray::number(i) + " of a longer message, with some text to fill it";
    return lines;
}

// Reads the message of the row whole (see FakeServerWindow::readMessage), its retr taken
// from the commands sent.
inline ReaderWindow *readWhole(Mailbox &box, int row, const QByteArrayList &lines)
{
    ReaderWindow *reader = box.readMessage(row, lines);
    box.sent();
    return reader;
}

// A short message of this subject, as the server sends it.
inline QByteArrayList shortMessage(const QByteArray &subject)
{
    return {"Subject: " + subject, "", "text of " + subject};
}

// The reader's tool button that a screen reader reads by this name.
inline QToolButton *tool(const ReaderWindow *reader, const QString &name)
{
    for (QToolButton *button : reader->findChildren<QToolButton *>()) {
        if (accessibleName(button) == name)
            return button;
    }
    qWarning("no control named %s", qPrintable(name));
    return nullptr;
}

inline bool enabled(const ReaderWindow *reader, const QString &name)
{
    const QToolButton *button = tool(reader, name);
    return button && button->isEnabled();
}

// A key pressed in the reader's source view, the reader being the active window (its keys
// work only there).
inline bool press(ReaderWindow *reader, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    reader->activateWindow();
    if (!QTest::qWaitFor([reader] { return reader->isActiveWindow(); }))
        return false;
    reader->view()->setFocus();
    QTest::keyClick(reader->view(), key, modifiers);
    return true;
}

} // namespace vellmo::test::readerwindow
