// The main window's reader windows: one for each retrieval, made hidden when it starts, shown
// beside the main window when the server accepts, filled as the message arrives, and closed
// unseen when the server refuses or no reply comes. The choices made last in a reader (wrapping
// long lines, the tab shown) are kept here: the next reader opens with them, and the settings
// file keeps them.
//
// Readers are known by their message's number on the connection's listing: a second Read of
// a message whose reader is open raises that reader instead of retrieving the message again.
// From a reader, Delete deletes its message as Delete in the list does (the reader stays open,
// its title saying the message is deleted), and Next and Previous Message read the neighbours
// in the order the list shows, into the same window, selecting their row in the list. Numbers
// hold for one listing only: when the list is reset or the connection ends, open readers are
// no longer known by them, and their Delete, Next and Previous Message are disabled.
#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <vector>

class QAbstractItemModel;
class QAbstractItemView;
class QWidget;
class ReaderWindow;

namespace vellmo {
class Pop3Session;
class RetrieveJob;
}

class ReaderLauncher : public QObject {
public:
    // Readers are windows of their own owned by `mainWindow`; `list` shows the session's
    // messages (through any model whose column 0 gives a message's number in
    // MessageListModel::SortRole).
    ReaderLauncher(QWidget *mainWindow, vellmo::Pop3Session &session, QAbstractItemView *list);

    // Raises and activates the reader of message `number` when one is open on this listing;
    // else retrieves the message.
    void read(std::uint32_t number);
    // A reader for the retrieval, which it follows.
    void open(vellmo::RetrieveJob *job);
    // The reader of the latest retrieval, while it is open.
    ReaderWindow *latest() const;
    // The reader shown for message `number` on this listing, if any.
    ReaderWindow *readerOf(std::uint32_t number) const;

    bool wrapLines() const { return choices.wrap; }
    void setWrapLines(bool on) { choices.wrap = on; }
    bool showSource() const { return choices.source; }
    void setShowSource(bool on) { choices.source = on; }
    // The choices as the settings file kept them.
    void restore(bool wrap, bool source);
    // Whether a choice differs from the one the settings file gave.
    bool changedSinceStart() const { return choices != starting; }

private:
    struct Choices {
        bool wrap = true;
        bool source = false;
        bool operator==(const Choices &) const = default;
    };
    // An open reader, by its message on this listing.
    struct Shown {
        QPointer<ReaderWindow> reader;
        std::uint32_t number = 0;
        bool known = false; ///< its number holds on this listing
        // The list's row of the message, or (once the list no longer shows it) the row the
        // message after it now has; -1 when that is not known.
        int row = -1;
        bool inList = false; ///< the list shows the message at `row`
    };

    ReaderWindow *newReader(std::uint32_t number);
    // The reader shows the retrieval's message as it arrives.
    void follow(ReaderWindow *reader, vellmo::RetrieveJob *job, bool replacing);
    Shown *shownIn(const ReaderWindow *reader);
    void deleteShown(ReaderWindow *reader);
    // Reads the message `direction` rows away in the list (-1 above, 1 below) into the reader.
    void step(ReaderWindow *reader, int direction);
    // The row `direction` rows away from the reader's message; -1 when there is none.
    int neighbour(const Shown &shown, int direction) const;
    // Open readers are no longer known by their numbers.
    void forgetNumbers();
    // Readers whose messages are being deleted say so.
    void messagesRemoved(int first, int last);
    // The list's model's rows change: readers whose messages it no longer shows keep their place.
    void watchModel();
    void rowsRemoved(int first, int last);
    void rowsInserted(int first, int last);
    void placesLost();
    // Each reader's Delete, Next and Previous Message as the session and the list allow.
    void updateReaders();
    int rowCount() const;
    std::uint32_t numberAt(int row) const;
    int rowOf(std::uint32_t number, int near) const;

    QWidget *window;
    vellmo::Pop3Session &pop3;
    QAbstractItemView *view;
    QPointer<QAbstractItemModel> watched; ///< the model whose rows are followed
    std::vector<Shown> readers;
    QPointer<ReaderWindow> latestReader;
    // The reader waiting for the message it asked for (Next or Previous Message).
    QPointer<ReaderWindow> stepping;
    std::uint32_t steppingTo = 0;
    Choices choices;
    Choices starting; ///< as the settings file gave them
};
