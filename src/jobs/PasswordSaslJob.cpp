#include "jobs/PasswordSaslJob.h"

#include <gsasl.h>

#include <utility>

namespace vellmo {

namespace {

// The library, set up once for the whole program (the first use may come from any thread:
// the initialisation of a static is done once) and let go at exit.
class GsaslLibrary {
public:
    static Gsasl *context()
    {
        static GsaslLibrary library;
        return library.ctx;
    }

private:
    GsaslLibrary()
    {
        if (gsasl_init(&ctx) != GSASL_OK)
            ctx = nullptr;
    }
    ~GsaslLibrary()
    {
        if (ctx)
            gsasl_done(ctx);
    }

    Gsasl *ctx = nullptr;
};

QByteArray failure(int code)
{
    return QByteArray("Sign-in failed: ") + gsasl_strerror(code);
}

} // namespace

void PasswordSaslJob::SessionEnd::operator()(Gsasl_session *ended) const
{
    gsasl_finish(ended);
}

PasswordSaslJob::PasswordSaslJob(Pop3Connection &pop3, StatusReport &status, QByteArray mechanism,
                                 QByteArray userName, QByteArray secret)
    : SaslJob(pop3, status, std::move(mechanism)), user(std::move(userName)), password(std::move(secret))
{
}

PasswordSaslJob::~PasswordSaslJob() = default;

void PasswordSaslJob::start()
{
    Gsasl *context = GsaslLibrary::context();
    if (!context)
        return fail("Sign-in failed: GNU SASL could not be set up");
    Gsasl_session *started = nullptr;
    int code = gsasl_client_start(context, mechanism().constData(), &started);
    if (code != GSASL_OK)
        return fail(failure(code));
    session.reset(started);
    // The session refuses user names and passwords with a zero byte, so both end where C
    // strings end.
    code = gsasl_property_set(started, GSASL_AUTHID, user.constData());
    if (code == GSASL_OK)
        code = gsasl_property_set(started, GSASL_PASSWORD, password.constData());
    if (code != GSASL_OK)
        return fail(failure(code));
    SaslJob::start();
}

void PasswordSaslJob::challenged(const QByteArray &challenge)
{
    if (!session || complete)
        return fail("The server went on with the sign-in after it was complete");
    char *output = nullptr;
    const int code = gsasl_step64(session.get(), challenge.constData(), &output);
    const QByteArray line = output ? QByteArray(output) : QByteArray();
    gsasl_free(output);
    // SCRAM checks the server's proof in its last step.
    if (code == GSASL_AUTHENTICATION_ERROR)
        return fail("The server could not prove that it knows the password");
    if (code != GSASL_OK && code != GSASL_NEEDS_MORE)
        return fail(failure(code));
    complete = code == GSASL_OK;
    answer(line);
}

} // namespace vellmo
