// A reader window: one message in a read-only view, with a context menu to copy it to the
// clipboard and to choose the view's font. The main window creates one per read, hidden,
// shows it when the server accepts, and hands it the message's lines as they arrive. While
// its message is arriving it cannot be closed; closing it afterwards frees it and its text.
#pragma once

#include <QByteArrayList>
#include <QElapsedTimer>
#include <QFont>
#include <QTimer>
#include <QWidget>

#include <cstdint>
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

    // Lines of the message, in order. The first ones show at once; later ones are added in
    // slices of about 20 ms a few times a second, so that the windows keep answering.
    void appendLines(const QByteArrayList &lines);
    // Lines added and not shown yet.
    bool hasPending() const { return pendingStart < pending.size(); }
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
    // Adds at most `maxLines` waiting lines to the view.
    void showLines(qsizetype maxLines);
    void showSlice();

    std::unique_ptr<Ui::ReaderWindow> ui;
    std::uint32_t messageNumber;
    QMenu *contextMenu = nullptr;
    QFont dialogFont;
    QByteArrayList pending;
    qsizetype pendingStart = 0; ///< lines before it are in the view already
    int shownLines = 0;
    bool receiving = false;
    QTimer sliceTimer;
    QElapsedTimer sinceSlice;
};
