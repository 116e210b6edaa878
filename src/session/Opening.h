// The opening of a connection, up to the login. Where TLS speaks from the first byte, the
// handshake comes first; then the greeting. Unless the user chose no encryption, CAPA follows;
// on a plain connection that lists STLS: STLS, the handshake and CAPA once more (what came
// before TLS is not trusted). Without STLS, a server that has spoken TLS with this program
// before is refused as a downgrade; for the others the user's choice decides: go on, ask
// first, or refuse. A server that lists UTF8 is then asked for UTF-8 mode. The opening ends ready for
// the login, or not: a refused greeting leaves the connection open, the other refusals close
// it.
#pragma once

#include "jobs/Job.h"

namespace vellmo {

class Opening : public Job {
    Q_OBJECT

public:
    using Job::Job;

    Phase phase() const override { return Phase::LoggingIn; }
    void start() override;
    void abandon() override;
    // The login will send an OAuth2 access token: a token is as good as the password for as
    // long as it lasts, and it goes over no unencrypted connection to another machine; nobody
    // is asked, and an earlier "yes" for the password does not count.
    void setSendsToken(bool token) { sendsToken = token; }
    // The user's answer to consentNeeded().
    void consent(bool allowed);
    // Whether the login may follow.
    bool readyToLogIn() const { return ready; }

signals:
    // The server offers no encryption and is not on this machine: the user decides whether the
    // password may go unencrypted (consent()). Nothing is awaited from the server meanwhile.
    void consentNeeded();

private:
    // Starts the next unit of the opening; `then` follows once it has finished.
    void run(Job *unit, void (Opening::*then)());
    void awaitGreeting();
    void greeted();
    void askCapabilities();
    void capabilitiesKnown();
    void logIn();

    Job *current = nullptr;
    bool greetingAccepted = false;
    bool asking = false;
    bool utf8Asked = false;
    bool sendsToken = false;
    bool ready = false;
};

} // namespace vellmo
