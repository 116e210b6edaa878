// "utf8" (RFC 6856): asks a server that lists UTF8 in CAPA for UTF-8 mode, before the login.
// Some servers (Courier) serve a placeholder instead of each message whose header holds raw
// UTF-8 until they are asked. Either answer lets the login follow: a server that refuses
// stays in its old mode.
#pragma once

#include "jobs/Job.h"

namespace vellmo {

class Utf8Job : public Job {
    Q_OBJECT

public:
    using Job::Job;

    Phase phase() const override { return Phase::LoggingIn; }
    void start() override { send({"utf8"}); }

private:
    void replied(const Reply &) override { finish(); }
};

} // namespace vellmo
