// AUTH with an OAuth2 access token: OAUTHBEARER (RFC 7628) or XOAUTH2 (the providers' own).
// The token goes in the first answer. A server that refuses it says why in a continuation
// (base64 of a JSON object) instead of ending the exchange; the job then ends its side (an
// empty line for XOAUTH2, a lone 0x01 for OAUTHBEARER), the server answers "-ERR", and the
// outcome is TokenRefused, reported as "Error - Access token refused: " and what the server
// said (its "status" and "error" fields, or its "-ERR" line).
#pragma once

#include "jobs/SaslJob.h"

namespace vellmo {

class TokenSaslJob : public SaslJob {
    Q_OBJECT

public:
    enum class Mechanism { OAuthBearer, XOAuth2 };

    TokenSaslJob(Pop3Connection &connection, StatusReport &report, Mechanism mechanism, QByteArray user,
                 QByteArray token);

    // The first answer, before base64: the user and the token as the mechanism frames them.
    static QByteArray initialResponse(Mechanism mechanism, const QByteArray &user, const QByteArray &token);
    // What a refusal (base64 of JSON, as the server sent it) says: its "status" and "error"
    // fields as "status: ..., error: ...", in printable ASCII and within bounds; empty when it
    // says nothing readable.
    static QByteArray refusalWords(const QByteArray &challenge);

private:
    void challenged(const QByteArray &challenge) override;
    void refused(const Reply &reply) override;

    Mechanism kind;
    QByteArray user;
    QByteArray token;
    bool tokenSent = false;
    bool endSent = false;
    QByteArray why; ///< what the server said of the token, from its continuation
};

} // namespace vellmo
