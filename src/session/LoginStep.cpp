#include "session/LoginStep.h"

#include "session/ListStep.h"

namespace vellmo {

LoginStep::LoginStep(StepContext &context) : Step(context) {}

void LoginStep::start()
{
    ctx.report("Logging in...");
    ctx.progressStart(2);
    ctx.progressStep();
    stage = Stage::User;
    ctx.send({"user " + ctx.userName()});
}

void LoginStep::replied(const Reply &reply)
{
    switch (stage) {
    case Stage::User:
        if (reply.ok) {
            ctx.progressStep();
            stage = Stage::Pass;
            ctx.send({"pass " + ctx.password()});
        } else {
            // The bar stays at 1 of 2 and the connection stays open: the user corrects the
            // name and presses Enter in the field to try again.
            ctx.finish();
            ctx.reportError("Invalid username");
            ctx.attention(Field::UserName);
        }
        return;
    case Stage::Pass:
        if (reply.ok) {
            ctx.handOver(std::make_unique<ListStep>(ctx));
        } else {
            ctx.finish();
            ctx.reportError("Invalid password");
            ctx.attention(Field::Password);
        }
        return;
    }
}

} // namespace vellmo
