// "capa" (RFC 2449): what the server can do. What it lists holds for the connection from then
// on. An old server that knows no CAPA answers "-ERR", and offers nothing.
#pragma once

#include "jobs/Job.h"

#include <QByteArrayList>

namespace vellmo {

class CapaJob : public Job {
    Q_OBJECT

public:
    using Job::Job;

    Phase phase() const override { return Phase::LoggingIn; }
    void start() override;

private:
    void replied(const Reply &reply) override;
    void dataLine(const QByteArray &line) override { listed << line; }
    void dataEnd() override;

    QByteArrayList listed;
};

} // namespace vellmo
