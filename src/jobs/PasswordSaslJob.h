// AUTH with the password through GNU SASL: SCRAM-SHA-256 (RFC 7677), where the password never
// reaches the server and the server proves that it knows it before the sign-in counts, or
// PLAIN (RFC 4616), which the session uses over TLS only. A server that ends a SCRAM exchange
// with "+OK" before it has proved itself, or whose proof is wrong, is not followed: the
// connection is dropped.
#pragma once

#include "jobs/SaslJob.h"

#include <memory>

struct Gsasl_session;

namespace vellmo {

class PasswordSaslJob : public SaslJob {
    Q_OBJECT

public:
    // `mechanism` is one GNU SASL knows as a client ("SCRAM-SHA-256", "PLAIN").
    PasswordSaslJob(Pop3Connection &connection, StatusReport &report, QByteArray mechanism, QByteArray user,
                    QByteArray password);
    ~PasswordSaslJob() override;

    void start() override;

private:
    void challenged(const QByteArray &challenge) override;
    bool mayEnd() const override { return complete; }

    struct SessionEnd {
        void operator()(Gsasl_session *session) const;
    };

    QByteArray user;
    QByteArray password;
    std::unique_ptr<Gsasl_session, SessionEnd> session;
    bool complete = false; ///< the mechanism has done its part (and checked the server's)
};

} // namespace vellmo
