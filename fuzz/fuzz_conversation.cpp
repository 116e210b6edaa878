// The whole conversation with a server that sends anything: the session is brought to one of
// its phases (greeting, login, stat, list, top, retr, dele, quit), then fed the input's bytes
// in pieces, with the user acting and the watchdog ticking in between. What the session sends
// back must stay one of its own commands, and the password must never reach what is shown.
#include "Conversation.h"
#include "FuzzInput.h"

#include "text/DisplayText.h"

#include <QCoreApplication>
#include <QRegularExpression>

using vellmo::test::Conversation;
using vellmo::test::Stage;

namespace {

constexpr int kStages = static_cast<int>(Stage::QuitAccepted) + 1;
const QByteArray kPassword = "pw-7Hq2Zx9LmV4kR";

// What the user (or the platform) does halfway through.
void act(Conversation &c, std::uint8_t choice)
{
    switch (choice % 10) {
    case 0: break;
    case 1: c.ticks(vellmo::Watchdog::kTickLimit); break;
    case 2: c.session.retrieve(1 + choice / 10 % 3); break;
    case 3: c.session.deleteMessages({1, 2}); break;
    case 4: c.session.apply(); break;
    case 5: c.net.closeByServer(); break;
    case 6: c.session.disconnectFromServer(); break;
    case 7: c.session.logIn(c.user, c.password); break;
    case 8: c.session.setHeadersWanted(choice & 0x80); break;
    case 9: c.session.sortMessages(vellmo::Mailbox::SortKey::Size, choice & 0x80); break;
    }
}

bool isOurCommand(const QByteArray &command)
{
    static const QRegularExpression commands(QStringLiteral(
        "\\A(user bob|pass pw-7Hq2Zx9LmV4kR|stat|list|quit|top [1-9][0-9]* 0|retr [1-9][0-9]*|dele [1-9][0-9]*)\\z"));
    return commands.match(QString::fromLatin1(command)).hasMatch();
}

// Lines of the program's own (not the server's words) never hold the password.
bool shownSafely(const QByteArray &line)
{
    if (line.startsWith("<Server> ") || line.startsWith("Error - <Server> "))
        return true;
    return !line.contains(kPassword);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static int count = *argc;
    new QCoreApplication(count, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vellmo::fuzz::FuzzInput input(data, size);
    Conversation c;
    c.password = kPassword;
    const auto stage = static_cast<Stage>(input.byte() % kStages);
    const std::uint8_t pieceSeed = input.byte();
    const std::uint8_t midway = input.byte();
    c.bringTo(stage);

    const QByteArray bytes = QByteArray::fromStdString(input.rest());
    const qsizetype half = bytes.size() / 2;
    unsigned step = pieceSeed | 1u;
    bool acted = false;
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype length = 1 + step % 97;
        if (!acted && at + length >= half) {
            act(c, midway);
            acted = true;
        }
        if (c.net.isOpen())
            c.net.deliver(bytes.mid(at, length));
        at += length;
        step = step * 73 + 41;
        if (step % 5 == 0)
            c.ticks(1 + step % 7);
    }
    if (!acted)
        act(c, midway);
    c.ticks(vellmo::Watchdog::kTickLimit);
    if (c.net.isOpen())
        c.net.closeByServer();

    for (const QByteArray &command : c.sent()) {
        if (!isOurCommand(command))
            std::abort();
    }
    if (!shownSafely(c.seen.status))
        std::abort();
    for (const QByteArray &line : c.seen.log) {
        if (!shownSafely(line))
            std::abort();
        vellmo::fuzz::requireVisible(oneLineText(displayText(line.toStdString())));
    }
    for (const auto &reader : c.seen.readers) {
        for (const QByteArray &line : reader.lines)
            vellmo::fuzz::requireVisible(messageLineText(displayText(line.toStdString())), true);
    }
    return 0;
}
