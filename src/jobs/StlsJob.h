// "stls" (RFC 2595): TLS on the plain connection. The job ends once TLS is established. A
// server that offered STLS and then refuses it never gets the password: the connection is
// dropped (12015, or 12016 where the server has spoken TLS before). A failed handshake ends the connection on its own.
#pragma once

#include "jobs/Job.h"

namespace vellmo {

class StlsJob : public Job {
    Q_OBJECT

public:
    using Job::Job;

    Phase phase() const override { return Phase::LoggingIn; }
    void start() override;

private:
    void replied(const Reply &reply) override;
};

} // namespace vellmo
