#include "FakeServerWindow.h"

#include "Pop3Replies.h"
#include "ui/reader/ReaderWindow.h"

#include <QPointer>
#include <QTreeView>

namespace vellmo::test {

FakeServerWindow::FakeServerWindow(const QByteArray &ini, const QString &iniPath) : WindowDriver(&net, ini, iniPath)
{
    // When the session's messages go while the list view still shows rows of them, the view
    // reads messages that no longer exist as the window is torn down. That is noted here, and
    // the view lets go of its model so that the rest of the teardown is safe.
    QObject::connect(&session().messageList(), &QObject::destroyed,
                     [flag = viewOutlivedMessages, view = QPointer<QTreeView>(list())] {
                         if (view && view->isVisible() && view->model() && view->model()->rowCount() > 0) {
                             *flag = true;
                             view->setModel(nullptr);
                         }
                     });
}

void FakeServerWindow::ticks(int count)
{
    for (int i = 0; i < count; ++i)
        session().connection().watchdog().tick();
}

void FakeServerWindow::fillIn()
{
    fill(QStringLiteral("bob"), QStringLiteral("secret"), QStringLiteral("127.0.0.1"));
}

void FakeServerWindow::connectToServer()
{
    fillIn();
    click("connectButton");
    net.completeConnect();
}

void FakeServerWindow::logIn()
{
    connectToServer();
    for (const QByteArray &line : loginReplies())
        server(line);
    sent();
}

void FakeServerWindow::list(const QByteArrayList &lines)
{
    logIn();
    for (const QByteArray &line : listReplies(lines))
        server(line);
    sent();
}

void FakeServerWindow::listWithHeaders(const QByteArrayList &lines, const QList<QByteArrayList> &headers)
{
    box("headersBox")->setChecked(true);
    list(lines);
    for (const QByteArrayList &header : headers) {
        server("+OK");
        for (const QByteArray &line : header)
            server(line);
        server(".");
    }
    sent();
}

void FakeServerWindow::deleteFirstOfTwo()
{
    list({"1 100", "2 200"});
    selectRows({0});
    click("deleteButton");
    server("+OK");
    sent();
}

ReaderWindow *FakeServerWindow::read(int row)
{
    selectRows({row});
    click("readButton");
    return form->latestReader();
}

ReaderWindow *FakeServerWindow::readMessage(int row, const QByteArrayList &lines)
{
    ReaderWindow *reader = read(row);
    server("+OK");
    for (const QByteArray &line : lines)
        server(line);
    server(".");
    return reader;
}

} // namespace vellmo::test
