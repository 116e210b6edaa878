// A reader window: one message on two tabs, "Message" (as a person reads it: the decoded
// summary, the text and the attachments) and "Source" (exactly as received), with a context
// menu to copy, to choose the font and to wrap long lines, and a find bar (Ctrl+F); Ctrl+U
// switches between the tabs. The main window creates one per read, hidden, shows it when the
// server accepts, and hands it the message's lines as they arrive: the source shows them at
// once, and once the message is complete it is read for the Message tab away from the window's
// thread. While its message is arriving it cannot be closed; closing it afterwards (also with
// Esc or Ctrl+W) frees it and its text.
//
// Its tool bar (and context menu) asks the main window for the previous or next message of
// the list (Ctrl+Up, Ctrl+Down), which then shows in this window, and to delete this one
// (Del), as far as the main window allows; it saves the whole message as received (Ctrl+S).
#pragma once

#include <QByteArray>
#include <QFont>
#include <QList>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>

class QMenu;
class QObject;
class PlainTextLines;
class PlainTextView;
class ReadableView;
class ReaderFind;

namespace vellmo {
struct ReadableMessage;
}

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
    // The source view.
    PlainTextView *view() const;
    ReadableView *readableView() const;
    // The message as received so far: its lines, each ended by CR LF.
    QByteArray source() const;
    // Whether the Message tab shows the message (it is read once the message is complete).
    bool isRead() const { return read; }

    // Lines of the message, in order, back to back in `text`: line i ends at ends[i] and
    // starts where line i - 1 ends (line 0 at 0). They show at once.
    void appendLines(const QByteArray &text, const QList<qsizetype> &ends);
    // Lines shown in the source view.
    int lineCount() const;

    // While receiving, the window refuses to close.
    void setReceiving(bool receiving);
    bool isReceiving() const { return receiving; }
    // Whether the whole message arrived, rather than the retrieval being cut short: only a
    // whole message, once it is no longer receiving, can be saved.
    void setComplete(bool whole);
    bool isComplete() const { return complete; }

    // Shows message `number` in this window in place of the one shown, as a new window would:
    // the views empty, a reading of the old message is cancelled, and the new message's lines
    // follow with appendLines().
    void startMessage(std::uint32_t number);
    // The message was deleted on the server (it goes at Apply): the title says so.
    void markDeleted();
    bool isMarkedDeleted() const { return deleted; }

    // What the main window allows: Delete, and reading the previous and the next message.
    void setDeleteEnabled(bool on);
    void setNeighboursEnabled(bool previous, bool next);

    // Writes the message exactly as received, each line (as sent, dot-unstuffed) ended by
    // CR LF, as one replacement of the file: the file is whole or not written. False, with
    // the reason in `error`, when it cannot be written.
    bool saveMessage(const QString &path, QString *error = nullptr) const;
    // The file name a save proposes: the subject, made safe, with ".eml".
    QString suggestedFileName() const;

    // Long lines wrap at the window's width (the default), or run on and scroll sideways.
    void setWrapping(bool on);
    bool wrapping() const;

    // The Source tab, or the Message tab (the default).
    void setShowingSource(bool on);
    bool showingSource() const;

    // Before the first show: moves the window beside `mainWindow` (to its right where it fits
    // on that screen, else to its left, else over it a little further down and right for each
    // reader open) and sizes it for about 80 columns and 40 lines of its font.
    void placeBeside(const QWidget *mainWindow);

public slots:
    // Copies the selection, or the whole message (then left selected) when nothing is selected.
    void copyToClipboard();
    void chooseFont();
    // Shows the find bar and puts the focus in its field.
    void openFind();
    // Asks where to save the message, and saves it there.
    void saveMessageAs();
    // Saves the message to `path`; a failure is said in an error box.
    void saveMessageTo(const QString &path);

signals:
    // Wrapping was turned on or off.
    void wrappingChanged(bool on);
    // The Source tab was chosen (true) or the Message tab (false).
    void showingSourceChanged(bool on);
    // The Message tab shows the message.
    void messageRead();
    // The user asks to delete the message shown, or to read the previous or the next one.
    void deleteRequested();
    void previousRequested();
    void nextRequested();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The view of the tab shown.
    PlainTextView *currentView() const;
    void tabChanged();
    // Reads the message received for the Message tab, away from the window's thread.
    void readMessage();
    void showMessage(vellmo::ReadableMessage message, PlainTextLines text);
    // Esc: closes the find bar when it is open, else the window.
    void escape();
    void setUpTools();
    void updateTitle();
    void updateSaving();

    std::unique_ptr<Ui::ReaderWindow> ui;
    std::uint32_t messageNumber;
    QMenu *contextMenu = nullptr;
    ReaderFind *finder = nullptr;
    QFont dialogFont;
    QString lineText; ///< the display text of one arrival, reused
    // While every line is plain text, the source view holds the message exactly and nothing
    // else is kept; from the first line that is not, the lines as received are kept here.
    bool sourceInView = true;
    QByteArray received;
    bool receiving = false;
    bool complete = false;
    bool read = false;
    bool deleted = false;
    // Receives the reading of the message shown; replaced by a new message, it goes, and the
    // reading is cancelled.
    QObject *reading = nullptr;
};
