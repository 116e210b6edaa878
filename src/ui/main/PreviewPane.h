// The main window's preview pane: the first lines of the one selected message, decoded as a
// reader's Message tab decodes a message (transfer encoding undone, charset converted, the text
// picked from its parts), asked of the server with a few lines only, so that a big message
// costs no more than those. Previews of this listing are kept for going back and forth; a new
// listing forgets them. The pane asks through a function the window gives, and is told the
// answer with show() or fail().
#pragma once

#include <QByteArray>
#include <QHash>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <list>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QSplitter;
class QTreeView;

namespace vellmo {
class Pop3Session;
}

class PreviewPane : public QWidget {
    Q_OBJECT

public:
    // The body lines asked for with the header.
    static constexpr int kLines = 30;
    // The previews kept.
    static constexpr int kKept = 64;

    explicit PreviewPane(QWidget *parent = nullptr);
    // A pane below `list` in a splitter of their own, which takes the list's place in
    // `splitter`; hidden until shown.
    static PreviewPane *belowList(QSplitter *splitter, QWidget *list);

    // Follows the selection of the list's view and asks the session for previews, while the
    // pane is shown; the listing's end forgets them.
    void follow(QTreeView *view, vellmo::Pop3Session &session);

    // How a preview is asked for (the session's top with kLines lines).
    void setAsk(std::function<void(std::uint32_t)> ask) { asking = std::move(ask); }
    // The message to show: none for no selection or several.
    void select(std::optional<std::uint32_t> number);
    // The server's answer for a message.
    void show(std::uint32_t number, const QByteArray &firstLines);
    void fail(std::uint32_t number, const QByteArray &reason);
    // The listing is new: the numbers mean other messages now.
    void forget();
    // The message shown or waited for.
    std::optional<std::uint32_t> selected() const { return wanted; }
    // The text the pane shows now.
    QString text() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The one message selected in the view, if one is.
    void selectionChanged();
    void display(const QByteArray &firstLines);
    void note(const QString &line);

    QPlainTextEdit *view;
    QTreeView *list = nullptr;
    std::function<void(std::uint32_t)> asking;
    std::optional<std::uint32_t> wanted;
    QHash<std::uint32_t, QByteArray> kept;
    std::list<std::uint32_t> keptOrder; ///< oldest first
};
