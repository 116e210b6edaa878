// The real main window on the real socket layer, driven through its widgets as a user drives
// it, for the end-to-end tests against Dovecot: the settings file in a directory of its own,
// widgets found by their object names, modal questions answered from inside their own event
// loop, and Dovecot's log read to see how a POP3 session ended on the server.
#pragma once

#include "Dovecot.h"
#include "WindowDriver.h"
#include "ui/reader/ReaderWindow.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTest>

#include <string>

namespace vellmo::test {

// The bound of every wait for the server: generous, as the machine may be busy.
constexpr int kServerWaitMs = 15000;

// A fresh window on the real socket layer as at a first start: no settings file, "Get Headers"
// unticked.
class E2eWindow : public WindowDriver {
public:
    E2eWindow() : WindowDriver(nullptr) {}
};

// The lines in which Dovecot logged the end of a POP3 session of this user, oldest first:
// "pop3(USER)<...>: Info: Disconnected: Logged out top=.., retr=.., del=D/M, size=.." after a
// quit (D messages deleted of M), "... Disconnected: Connection closed ..." when the client
// dropped the connection (nothing deleted).
inline QStringList SessionEnds(const Dovecot &dovecot, const std::string &user)
{
    QFile log(QString::fromStdString(dovecot.dir()) + QStringLiteral("/dovecot.log"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    const QByteArray tag = "pop3(" + QByteArray::fromStdString(user) + ")<";
    QStringList ends;
    for (const QByteArray &line : log.readAll().split('\n')) {
        if (line.contains(tag) && line.contains(": Disconnected: "))
            ends << QString::fromUtf8(line);
    }
    return ends;
}

} // namespace vellmo::test
