// The main window's reader windows: one for each retrieval, made hidden when it starts, shown
// beside the main window when the server accepts, filled as the message arrives, and closed
// unseen when the server refuses or no reply comes. The choices made last in a reader (wrapping
// long lines, the tab shown) are kept here: the next reader opens with them, and the settings
// file keeps them.
#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class ReaderWindow;

namespace vellmo {
class RetrieveJob;
}

class ReaderLauncher : public QObject {
public:
    // Readers are windows of their own owned by `mainWindow`.
    explicit ReaderLauncher(QWidget *mainWindow);

    // A reader for the retrieval, which it follows.
    void open(vellmo::RetrieveJob *job);
    // The reader of the latest retrieval, while it is open.
    ReaderWindow *latest() const;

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

    QWidget *window;
    QPointer<ReaderWindow> latestReader;
    Choices choices;
    Choices starting; ///< as the settings file gave them
};
