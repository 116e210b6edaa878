// The server field filled from the mail address typed as the user name: from the providers'
// table as soon as the address's domain is one of its rows, or from the domain's DNS service
// records (RFC 6186) once the user leaves the field. It fills only a server field that is
// empty or holds its own earlier fill: a server the user typed stays. A note under the fields
// says what the provider wants done first, with its help page (from the table only), and the
// way to sign in the provider wants is offered to whoever chooses the sign-in.
#pragma once

#include "providers/Providers.h"
#include "providers/ServiceDiscovery.h"
#include "session/SignIn.h"

#include <QObject>
#include <QString>

#include <vector>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;

// The way to sign in that the recognised provider wants.
struct SignInSuggestion {
    QString provider;                                     ///< its name; empty when none is recognised
    vellmo::SignInMethod method = vellmo::SignInMethod::Password; ///< the one to choose
    std::vector<vellmo::SignInMethod> methods{vellmo::SignInMethod::Password}; ///< all it accepts
    vellmo::OAuthEndpoints oauth;                         ///< for OAuth2; empty otherwise

    bool operator==(const SignInSuggestion &other) const
    {
        return provider == other.provider && method == other.method && methods == other.methods
               && oauth.authorization == other.oauth.authorization && oauth.token == other.oauth.token
               && oauth.scopes == other.oauth.scopes && oauth.client == other.oauth.client;
    }
};

class ProviderFill : public QObject {
    Q_OBJECT

public:
    // Watches the user and server fields and sets the "Security" box (whose items follow
    // vellmo::Security); the note ("providerNote") goes into a new row of `fields`, under
    // the fields, spanning them all.
    ProviderFill(QLineEdit *user, QLineEdit *server, QComboBox *security, QGridLayout *fields, QObject *parent);

    // The DNS search for domains the table does not know; the tests give it their resolver.
    vellmo::ServiceDiscovery &discovery() { return dns; }
    QLabel *note() const { return noteLabel; }
    // The row recognised from the fields' texts now: by the address's domain, else by the
    // server's host; nullptr when none.
    const vellmo::Provider *provider() const;
    SignInSuggestion suggestion() const;

signals:
    // The suggestion changed after an edit of the user or server field.
    void signInSuggested(const SignInSuggestion &suggestion);

private:
    void userEdited();
    void userFinished();
    void serverEdited();
    void found(const QString &domain, const vellmo::ServiceChoice &choice);

    QString domain() const;
    // The server field is empty or holds this class's own fill.
    bool fillable() const;
    void fill(const QString &server, vellmo::Security security, const QString &at, bool fromDns);
    // Takes the own fill back, if the server field still holds it.
    void takeBack();
    void update();

    QLineEdit *userEdit;
    QLineEdit *serverEdit;
    QComboBox *securityBox;
    QLabel *noteLabel;
    vellmo::ServiceDiscovery dns;
    QString filled;             ///< the server text this class put in; empty when none
    QString filledDomain;       ///< the address domain it was filled for
    bool filledFromDns = false;
    int securityBefore = 0;     ///< the "Security" choice before the fill
    int securityFilled = 0;     ///< the choice the fill made
    SignInSuggestion suggested; ///< as last signalled
};
