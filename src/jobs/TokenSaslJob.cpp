#include "jobs/TokenSaslJob.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <utility>

namespace vellmo {

namespace {

constexpr qsizetype kMostWords = 200;

// A field of the server's JSON as text (numbers as numbers), only bytes that can be shown,
// cut at the bound.
QByteArray shownField(const QJsonValue &value)
{
    QByteArray text;
    if (value.isString())
        text = value.toString().toUtf8();
    else if (value.isDouble())
        text = QByteArray::number(value.toDouble());
    QByteArray shown;
    for (const char c : text) {
        if (c >= 32 && c < 127)
            shown += c;
    }
    return shown.left(kMostWords);
}

// RFC 5801: "," and "=" in the name written as "=2C" and "=3D".
QByteArray saslName(const QByteArray &user)
{
    QByteArray escaped;
    for (const char c : user) {
        if (c == ',')
            escaped += "=2C";
        else if (c == '=')
            escaped += "=3D";
        else
            escaped += c;
    }
    return escaped;
}

} // namespace

TokenSaslJob::TokenSaslJob(Pop3Connection &pop3, StatusReport &status, Mechanism mechanism, QByteArray userName,
                           QByteArray accessToken)
    : SaslJob(pop3, status, mechanism == Mechanism::OAuthBearer ? "OAUTHBEARER" : "XOAUTH2"), kind(mechanism),
      user(std::move(userName)), token(std::move(accessToken))
{
}

QByteArray TokenSaslJob::initialResponse(Mechanism mechanism, const QByteArray &user, const QByteArray &token)
{
    if (mechanism == Mechanism::XOAuth2)
        return "user=" + user + "\x01" "auth=Bearer " + token + "\x01\x01";
    return "n,a=" + saslName(user) + ",\x01" "auth=Bearer " + token + "\x01\x01";
}

QByteArray TokenSaslJob::refusalWords(const QByteArray &challenge)
{
    const QJsonObject said = QJsonDocument::fromJson(QByteArray::fromBase64(challenge)).object();
    QByteArrayList words;
    for (const char *field : {"status", "error"}) {
        const QByteArray value = shownField(said.value(QLatin1String(field)));
        if (!value.isEmpty())
            words << field + QByteArray(": ") + value;
    }
    return words.join(", ");
}

void TokenSaslJob::challenged(const QByteArray &challenge)
{
    if (!tokenSent) {
        // The server's "+ " after the command: the token follows.
        tokenSent = true;
        return answer(initialResponse(kind, user, token).toBase64());
    }
    if (endSent)
        return fail("The server went on with the sign-in after refusing the access token");
    // The token was refused; the server waits for this side to end the exchange.
    endSent = true;
    why = refusalWords(challenge);
    answer(kind == Mechanism::XOAuth2 ? QByteArray() : QByteArray("AQ=="));
}

void TokenSaslJob::refused(const Reply &reply)
{
    result = Outcome::TokenRefused;
    report.error("Access token refused: " + (why.isEmpty() ? "<Server> " + reply.line : why));
}

} // namespace vellmo
