// What the reader window's tests share: the main window over a fake transport with three
// messages, and ways into its readers.
#pragma once

#include "FakeServerWindow.h"
#include "textview/PlainTextView.h"
#include "ui/reader/ReaderWindow.h"

#include <QTest>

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

} // namespace vellmo::test::readerwindow
