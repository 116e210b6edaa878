/*
 * Two observers keep a copy of what a view would show, updated only from notifications: ListMirror
 * from a MessageList's signals, StateMirror from a Pop3Session's stateChanged. Each also computes
 * current() straight from its source, so a test can compare the copy with the live state.
 */
#include "SessionMirrors.h"

#include "ListedMessages.h"

namespace vellmo::test {

ListMirror::ListMirror(const MessageList &followed) : list(followed)
{
    connect(&list, &MessageList::reset, this, [this] { reload(); });
    connect(&list, &MessageList::appended, this, [this](int first, int last) {
        // Rows may only be appended at the end; e.g. with 2 rows, appended(3, 3) records "appended
        // at 3 of 2" and still adds the row.
        if (first != rows.size())
            faults.append("appended at " + QByteArray::number(first) + " of " + QByteArray::number(rows.size()));
        for (int i = first; i <= last; ++i)
            rows.append(row(i));
    });
    connect(&list, &MessageList::changed, this, [this](int index) {
        // A change to a row that was never copied is ignored.
        if (index < rows.size())
            rows[index] = row(index);
    });
    connect(&list, &MessageList::aboutToBeRemoved, this,
            [this](int first, int last) { rows.remove(first, last - first + 1); });
    connect(&list, &MessageList::reordered, this, [this](const std::vector<int> &) { reload(); });
    connect(&list, &MessageList::allChanged, this, [this] { reload(); });
}

QByteArrayList ListMirror::current() const
{
    QByteArrayList all;
    for (int i = 0; i < list.mailbox().count(); ++i)
        all.append(row(i));
    return all;
}

QByteArray ListMirror::row(int index) const
{
    const Mailbox &mailbox = list.mailbox();
    // Builds one row from the shown number and the From header, e.g. "3 a@b" or "3 a@b
    // (doubtful)".
    const QByteArray shown = shownNumbers(mailbox).at(index) + " " + headerField(mailbox, index, &HeaderValues::from);
    return mailbox.at(index).doubtful ? shown + " (doubtful)" : shown;
}

StateMirror::StateMirror(const Pop3Session &watched) : session(watched)
{
    shown = current();
    connect(&session, &Pop3Session::stateChanged, this, [this] { shown = current(); });
}

QByteArray StateMirror::current() const
{
    QByteArray state = "phase " + QByteArray::number(static_cast<int>(session.phase()));
    if (session.isConnected())
        state += " connected";
    if (session.canReadAndDelete())
        state += " read-delete";
    if (session.hasUnappliedDeletions())
        state += " apply";
    return state;
}

} // namespace vellmo::test
