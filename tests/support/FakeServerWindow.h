// The real main window over a fake transport, driven through its widgets, with the server
// played by the test: the server says, the window must send.
//   FakeServerWindow w;
//   w.list({"1 100", "2 200"});
//   w.selectRows({1});
//   w.click("readButton");
//   QCOMPARE(w.sent(), QByteArrayList{"retr 2"});
#pragma once

#include "FakeTransport.h"
#include "WindowDriver.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>

#include <memory>

namespace vellmo::test {

namespace detail {
// The fake transport, made before the window that uses it and dropped after it.
struct FakeNetwork {
    FakeTransport net;
};
} // namespace detail

class FakeServerWindow : private detail::FakeNetwork, public WindowDriver {
public:
    // As WindowDriver: the settings file is `iniPath`, or one in a new temporary directory,
    // first written with `ini` when that is not empty.
    explicit FakeServerWindow(const QByteArray &ini = {}, const QString &iniPath = {});

    using detail::FakeNetwork::net;
    using WindowDriver::list;

    // One line from the server, ended by CR LF, as one arrival.
    void server(const QByteArray &line) { net.deliver(line + "\r\n"); }
    // The command lines sent since the last call.
    QByteArrayList sent() { return net.takeCommands(); }
    // Watchdog ticks, as the 500 ms timer would give them (none while it is stopped).
    void ticks(int count);

    // Fills in bob, secret and 127.0.0.1.
    void fillIn();
    // Fills in and connects to 127.0.0.1 as bob; the greeting is then awaited.
    void connectToServer();
    // Connects and logs in; the stat reply is then awaited.
    void logIn();
    // Logs in and lists the "number size" lines; headers are not fetched.
    void list(const QByteArrayList &lines);
    // Lists the "number size" lines with "Get Headers" ticked and answers the tops, in order,
    // with these header lines (a message without an entry gets no answer yet); the commands
    // sent are taken.
    void listWithHeaders(const QByteArrayList &lines, const QList<QByteArrayList> &headers);
    // Lists two messages and deletes the first: deletions then wait for Apply.
    void deleteFirstOfTwo();

    // Selects the row and clicks Read; the reader window then exists but is not shown yet.
    ReaderWindow *read(int row);
    // Reads the message of the row whole: the server accepts and sends these lines.
    ReaderWindow *readMessage(int row, const QByteArrayList &lines);

    // Set when the window was destroyed while its list still showed the session's messages.
    std::shared_ptr<bool> viewOutlivedMessages = std::make_shared<bool>(false);
};

} // namespace vellmo::test
