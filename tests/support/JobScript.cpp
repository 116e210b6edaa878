#include "JobScript.h"

#include "jobs/DeleteJob.h"
#include "jobs/GreetingJob.h"
#include "jobs/HeaderJob.h"
#include "jobs/LoginJob.h"
#include "jobs/QuitJob.h"
#include "net/ServerAddress.h"
#include "session/Listing.h"

#include <QtGlobal>

namespace vellmo::test {

JobScript::JobScript(Start start)
{
    if (start == Start::Open) {
        open();
        // The way to the server is the connection's business: the transcript starts with the job.
        seen.log.clear();
        seen.status.clear();
    }
    connect(&connection, &Pop3Connection::arrivalHandled, &list, &MessageList::flush);
    connect(&connection, &Pop3Connection::closed, this, &JobScript::abandon);
    connect(&connection, &Pop3Connection::tlsRefused, this, &JobScript::abandon);
}

void JobScript::open()
{
    connection.open(parseServerField("127.0.0.1", false), {});
    net.completeConnect();
}

void JobScript::bringTo(Stage stage)
{
    switch (stage) {
    case Stage::AwaitingGreeting:
        start<GreetingJob>();
        break;
    case Stage::GreetingAfterIgnoredLine:
        bringTo(Stage::AwaitingGreeting);
        server("+ok hello");
        break;
    case Stage::AwaitingUser:
        bringTo(Stage::AwaitingGreeting);
        server("+OK ready");
        start<LoginJob>("bob", "secret");
        break;
    case Stage::AwaitingPass:
        bringTo(Stage::AwaitingUser);
        server("+OK");
        break;
    case Stage::AwaitingStat:
        start<Listing>();
        break;
    case Stage::AwaitingList:
        bringTo(Stage::AwaitingStat);
        server("+OK 2 300");
        break;
    case Stage::Listing:
        bringTo(Stage::AwaitingList);
        server("+OK");
        server("1 100");
        break;
    case Stage::Listed:
        listed({"1 100", "2 200"});
        break;
    case Stage::FetchingHeaders:
        listed({"1 100", "2 200"});
        start<HeaderJob>();
        break;
    case Stage::InAHeader:
        bringTo(Stage::FetchingHeaders);
        server("+OK");
        server("Subject: hello");
        break;
    case Stage::AwaitingRetr:
        listed({"1 100"});
        start<RetrieveJob>(1u, 100);
        break;
    case Stage::InAMessage:
        bringTo(Stage::AwaitingRetr);
        server("+OK");
        server("first line");
        break;
    case Stage::AwaitingDele:
        listed({"1 100", "2 200"});
        start<DeleteJob>(Numbers{1, 2});
        break;
    case Stage::AwaitingQuit:
        listed({"1 100"});
        start<QuitJob>();
        break;
    case Stage::LookingUp:
    case Stage::Connecting:
    case Stage::UserRefused:
    case Stage::DeletionsUnapplied:
    case Stage::QuitAccepted:
        qFatal("JobScript::bringTo: a stage of the session's own");
    }
    sent();
}

void JobScript::offer(const QByteArrayList &capabilities)
{
    connection.setCapabilities(Capabilities::fromLines(capabilities));
}

void JobScript::ticks(int count)
{
    for (int i = 0; i < count; ++i)
        connection.watchdog().tick();
}

void JobScript::closeConnection()
{
    connection.close();
    abandon();
}

void JobScript::run(Job &job)
{
    running = &job;
    connect(&job, &Job::finished, this, [this, &job] {
        if (running == &job)
            running = nullptr;
        list.flush();
    });
}

void JobScript::abandon()
{
    if (Job *job = std::exchange(running, nullptr)) {
        job->abandon();
        list.flush();
    }
}

} // namespace vellmo::test
