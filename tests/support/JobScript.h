// One job on an open connection, played as a transcript: the job starts, the server says, the
// client must send, the job reports and finishes.
//   JobScript s;
//   LoginJob &login = s.start<LoginJob>("bob", "secret");
//   QCOMPARE(s.sent(), QByteArrayList{"user bob"});
//   s.server("+OK");
//   QCOMPARE(s.sent(), QByteArrayList{"pass secret"});
//   s.server("+OK logged in");
//   QCOMPARE(login.outcome(), LoginJob::Outcome::LoggedIn);
//
// The connection is open to 127.0.0.1 (unless the script starts closed), no encryption was
// asked for and the server offers nothing until the test says so (offer()). The log and the
// status line start empty. The script runs its jobs as the session runs its own: the message
// list announces what was added once per arrival and when a job finishes, and a job that has
// not finished when the connection ends is abandoned. For the connection's own business,
// command() sends a command whose reply a plain recorder takes.
#pragma once

#include "FakeTransport.h"
#include "ListedMessages.h"
#include "Pop3Replies.h"
#include "ReportRecorder.h"
#include "Stages.h"
#include "jobs/Job.h"
#include "jobs/RetrieveJob.h"
#include "mailbox/MessageList.h"
#include "pop3/Pop3Connection.h"
#include "pop3/StatusReport.h"

#include <QByteArrayList>
#include <QObject>

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace vellmo::test {

// Message numbers, as DeleteJob takes them.
using Numbers = std::vector<std::uint32_t>;

// Takes the replies to commands sent by a test itself: the status lines, the data lines and
// how many replies ended.
class ReplyRecorder final : public ReplyHandler {
public:
    QByteArrayList replies; ///< status lines, trimmed
    QByteArrayList data;    ///< data lines of multi-line replies
    int ends = 0;           ///< multi-line replies that came to their "."

    void replied(const Reply &reply) override { replies.append(reply.line); }
    void dataLine(const QByteArray &line) override { data.append(line); }
    void dataEnd() override { ++ends; }
};

class JobScript : public QObject {
public:
    enum class Start {
        Open,  ///< connected to 127.0.0.1, nothing sent or received
        Closed ///< nothing done yet: the test opens the connection
    };

    FakeTransport net;
    StatusReport report;
    Pop3Connection connection{net, report};
    MessageList list;
    ReportRecorder seen{report, connection};

    explicit JobScript(Start start = Start::Open);

    // Opens the connection to 127.0.0.1 (again): the connect completes at once.
    void open();

    // Makes the job on the connection (with the script's message list where it takes one) and
    // starts it. A reader window follows a retrieval from the moment the job opens one. The
    // script keeps the job until it ends itself.
    template <typename J, typename... Args>
    J &start(Args &&...args)
    {
        std::unique_ptr<J> made;
        if constexpr (std::is_constructible_v<J, Pop3Connection &, StatusReport &, MessageList &, Args...>)
            made = std::make_unique<J>(connection, report, list, std::forward<Args>(args)...);
        else
            made = std::make_unique<J>(connection, report, std::forward<Args>(args)...);
        J &job = *made;
        jobs.push_back(std::move(made));
        run(job);
        if constexpr (std::is_same_v<J, RetrieveJob>)
            connect(&job, &RetrieveJob::opened, this, [this, &job] { seen.follow(&job); });
        job.start();
        return job;
    }

    // Plays the jobs up to the stage, as the session would run them (the stages of a session's
    // own, UserRefused, DeletionsUnapplied, QuitAccepted and before the connect, are none of a
    // job's). What was sent on the way is taken.
    void bringTo(Stage stage);
    // The job that has started and not finished yet, if any.
    Job *runningJob() const { return running; }

    // Sends a command of the test's own, whose reply `handler` takes (see ReplyRecorder).
    void command(const Request &request, ReplyHandler &handler) { connection.send(request, handler); }

    // The server's CAPA reply listed these capabilities ("PIPELINING", "UIDL"...).
    void offer(const QByteArrayList &capabilities);
    // The list holds these "number size" lines, as a listing left it.
    void listed(const QByteArrayList &lines) { fillList(list, lines); }

    // One line from the server, ended by CR LF, as one arrival.
    void server(const QByteArray &line) { net.deliver(line + "\r\n"); }
    // Several lines in one arrival.
    void serverLines(const QByteArrayList &lines) { net.deliver(lines.join("\r\n") + "\r\n"); }
    // The command lines sent since the last call.
    QByteArrayList sent() { return net.takeCommands(); }
    // Watchdog ticks, as the 500 ms timer would give them (none while it is stopped).
    void ticks(int count);
    // The user disconnects: the connection closes at once, without a word to the server, and
    // the job that was running is abandoned.
    void closeConnection();

    // The list's numbers as shown ("-" once a dele went out) and its decoded fields.
    QByteArrayList numbers() const { return shownNumbers(list.mailbox()); }
    QByteArray from(int index) const { return headerField(list.mailbox(), index, &HeaderValues::from); }
    QByteArray subject(int index) const { return headerField(list.mailbox(), index, &HeaderValues::subject); }

private:
    void run(Job &job);
    void abandon();

    std::vector<std::unique_ptr<Job>> jobs;
    Job *running = nullptr;
};

} // namespace vellmo::test
