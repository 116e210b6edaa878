// What a window shows when it follows only what it is told: the rows of a message list (the
// session's, or the one a job fills) and the state of the session's buttons. Comparing a mirror
// with the present state shows a change that was made but not announced:
//   ListMirror view(c.session.messageList());
//   ... the conversation ...
//   QCOMPARE(view.rows, view.current());
#pragma once

#include "session/Pop3Session.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QObject>

namespace vellmo::test {

// The message list as a view copies it, one row per message as it is told of it: the number
// ("-" once its dele went out), the From value and whether it is doubtful. It follows the
// list's notifications only, so a change the list does not announce leaves it behind.
class ListMirror : public QObject {
public:
    explicit ListMirror(const MessageList &followed);

    // The rows as the mailbox holds them now.
    QByteArrayList current() const;

    QByteArrayList rows;
    // Notifications that could not be followed, e.g. "appended at 3 of 2".
    QByteArrayList faults;

private:
    QByteArray row(int index) const;
    void reload() { rows = current(); }

    const MessageList &list;
};

// What the window's buttons show when they follow stateChanged: the phase, the connection,
// whether Read and Delete may act and whether Apply is enabled, as of the latest notification.
class StateMirror : public QObject {
public:
    explicit StateMirror(const Pop3Session &watched);

    // The state as the session has it now, e.g. "phase 11 connected read-delete apply".
    QByteArray current() const;

    QByteArray shown;

private:
    const Pop3Session &session;
};

} // namespace vellmo::test
