// The mail providers whose POP3 servers this program knows: for each, the domains of its
// addresses, its server, how its users sign in, and what they must do before a mail program
// may read their mailbox. The table is the one place these facts are kept; the window fills
// the server field from it and shows the note.
#pragma once

#include "pop3/ConnectionSecurity.h"
#include "session/SignIn.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace vellmo {

// Where an OAuth2 sign-in asks for the user's consent and fetches its tokens.
struct OAuthEndpoints {
    QString authorization; ///< the authorization endpoint (https)
    QString token;         ///< the token endpoint (https)
    QStringList scopes;    ///< the scopes asked for, in their order
    QString client;        ///< the id its registered client is kept under in the settings
                           ///< (section "oauth2": "google", "microsoft")

    bool isEmpty() const { return authorization.isEmpty(); }
};

// One row of the table.
struct Provider {
    QString name;             ///< as users know it ("Outlook.com")
    QStringList domains;      ///< the address domains it serves, in lower case and ACE form;
                              ///< none for a service recognised by its server host only
    QString host;             ///< its POP3 server; empty where it offers no POP3
    std::uint16_t port = 0;   ///< the server's port
    Security security = Security::Tls; ///< how the connection is protected
    std::vector<SignInMethod> signIn;  ///< the ways to sign in, the one to suggest first
    OAuthEndpoints oauth;     ///< for OAuth2 among them; empty otherwise
    QString firstSteps;       ///< what the user must do first, one or two sentences
    QString helpUrl;          ///< the provider's help page on it (https)

    bool offersPop3() const { return !host.isEmpty(); }
    // The server field's text for it ("pop.example.org:995"); empty without POP3.
    QString serverField() const;
    SignInMethod suggestedSignIn() const { return signIn.empty() ? SignInMethod::Password : signIn.front(); }
};

// The whole table, in a fixed order.
const std::vector<Provider> &providers();

// The domain of a mail address: what follows its last "@", trimmed, in lower case, its one
// trailing dot dropped, in ACE form ("bücher.example" gives "xn--bcher-kva.example"). Empty
// when there is no "@", nothing after it, or no name the DNS could hold.
QString addressDomain(const QString &address);

// A domain or host name as the table keeps it: trimmed, lower case, one trailing dot
// dropped, ACE form. Empty for a text that is no such name.
QString normalisedDomain(const QString &name);

// The provider serving this address domain (in any letter case, with or without its trailing
// dot, in Unicode or ACE form), or nullptr.
const Provider *providerForDomain(const QString &domain);

// The provider of a server the user named, for an address at this domain: the row whose
// domains hold the address's, when its host is that server; else the row recognised by the
// host alone (Google Workspace on pop.gmail.com, Microsoft 365 on outlook.office365.com).
// nullptr when the host is none of the table's.
const Provider *providerForServer(const QString &host, const QString &domain);

} // namespace vellmo
