// A reader window: one message in a read-only view, with a context menu to copy it to the
// clipboard and to choose the view's font. The main window creates one per read, hidden,
// shows it when the server accepts, and hands it the message's lines as they arrive. While
// its message is arriving it cannot be closed; closing it afterwards frees it and its text.
#pragma once

#include <QByteArray>
#include <QFont>
#include <QList>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <memory>

class QMenu;
class QPlainTextEdit;

namespace Ui {
class ReaderWindow;
}

class ReaderWindow : public QWidget {
    Q_OBJECT

public:
    // A hidden top-level window owned by `owner`, captioned "Message " and the number.
    ReaderWindow(std::uint32_t number, QWidget *owner);
    ~ReaderWindow() override;

    ReaderWindow(const ReaderWindow &) = delete;
    ReaderWindow &operator=(const ReaderWindow &) = delete;

    std::uint32_t number() const { return messageNumber; }
    QPlainTextEdit *view() const;

    // Lines of the message, in order, back to back in `text`: line i ends at ends[i] and
    // starts where line i - 1 ends (line 0 at 0). The lines of the first call show at once;
    // later ones go into the view in slices as the event loop turns (see sliceDue()), so that
    // the windows keep answering.
    void appendLines(const QByteArray &text, const QList<qsizetype> &ends);
    // Lines added and not shown yet.
    bool hasPending() const { return !pending.empty(); }
    // Shows every line that waits, at once.
    void showAll();
    // Lines shown.
    int lineCount() const { return shownLines; }

    // While receiving, the window refuses to close.
    void setReceiving(bool receiving);
    bool isReceiving() const { return receiving; }

public slots:
    // Copies the selection, or the whole message (then left selected) when nothing is selected.
    void copyToClipboard();
    void chooseFont();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Lines as the session handed them over.
    struct Arrival {
        QByteArray text;
        QList<qsizetype> ends;
    };

    struct Shown {
        qsizetype lines = 0;
        qsizetype bytes = 0;
    };

    // Adds waiting lines to the view in one edit: at most `maxLines`, and no more once their
    // bytes reach `maxBytes` (one line at least). Returns what it added.
    Shown showLines(qsizetype maxLines, qsizetype maxBytes);
    // One slice of waiting lines: as many as go into the view in about 20 ms.
    void showSlice();
    // The event loop has turned with lines waiting: a slice, unless reading goes first.
    void sliceDue();

    std::unique_ptr<Ui::ReaderWindow> ui;
    std::uint32_t messageNumber;
    QMenu *contextMenu = nullptr;
    QFont dialogFont;
    std::deque<Arrival> pending; ///< not shown yet: the first from its line firstPending on
    qsizetype firstPending = 0;
    qsizetype pendingBytes = 0; ///< of the arrivals in `pending`
    qsizetype freedBytes = 0;   ///< of the arrivals shown since memory was last given back
    int shownLines = 0;
    bool receiving = false;
    QTimer sliceTimer;
    bool arrivedSinceSlice = false; ///< lines were added since the view last had its turn
    double linesPerMs;              ///< how fast lines went into the view lately
    double bytesPerMs;              ///< and their bytes
};
