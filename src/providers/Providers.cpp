#include "providers/Providers.h"

#include "providers/ServiceRecords.h"

#include <QUrl>

namespace vellmo {

namespace {

OAuthEndpoints google()
{
    return {QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"),
            QStringLiteral("https://oauth2.googleapis.com/token"), {QStringLiteral("https://mail.google.com/")},
            QStringLiteral("google")};
}

// Microsoft's endpoints for a tenant: "consumers" for personal accounts, "organizations" for
// work and school accounts.
OAuthEndpoints microsoft(const QString &tenant)
{
    const QString base = QStringLiteral("https://login.microsoftonline.com/") + tenant + QStringLiteral("/oauth2/v2.0/");
    return {base + QStringLiteral("authorize"), base + QStringLiteral("token"),
            {QStringLiteral("https://outlook.office.com/POP.AccessAsUser.All"), QStringLiteral("offline_access")},
            QStringLiteral("microsoft")};
}

std::vector<Provider> makeTable()
{
    using M = SignInMethod;
    const Security tls = Security::Tls;
    std::vector<Provider> rows;
    rows.push_back({QStringLiteral("Gmail"),
                    {QStringLiteral("gmail.com"), QStringLiteral("googlemail.com")},
                    QStringLiteral("pop.gmail.com"), 995, tls, {M::Password, M::OAuth2}, google(),
                    QStringLiteral("Switch POP on in Gmail's settings (Forwarding and POP/IMAP). Sign in with an app "
                                   "password from your Google Account (it needs 2-Step Verification), or with Google."),
                    QStringLiteral("https://support.google.com/mail/answer/7104828")});
    rows.push_back({QStringLiteral("Google Workspace"), {}, QStringLiteral("pop.gmail.com"), 995, tls,
                    {M::OAuth2}, google(),
                    QStringLiteral("Your administrator must allow POP, and you must switch it on in Gmail's settings "
                                   "(Forwarding and POP/IMAP). Sign in with your Google account: a password alone is "
                                   "not accepted."),
                    QStringLiteral("https://support.google.com/a/")});
    rows.push_back({QStringLiteral("Outlook.com"),
                    {QStringLiteral("outlook.com"), QStringLiteral("hotmail.com"), QStringLiteral("live.com"),
                     QStringLiteral("msn.com"), QStringLiteral("windowslive.com"), QStringLiteral("outlook.de"),
                     QStringLiteral("outlook.fr"), QStringLiteral("outlook.es"), QStringLiteral("outlook.it"),
                     QStringLiteral("hotmail.co.uk"), QStringLiteral("hotmail.de"), QStringLiteral("hotmail.fr"),
                     QStringLiteral("hotmail.it"), QStringLiteral("hotmail.es"), QStringLiteral("live.co.uk"),
                     QStringLiteral("live.de"), QStringLiteral("live.fr"), QStringLiteral("live.nl")},
                    QStringLiteral("outlook.office365.com"), 995, tls, {M::OAuth2}, microsoft(QStringLiteral("consumers")),
                    QStringLiteral("Switch POP on in Outlook.com's settings (Mail, Forwarding and IMAP). Sign in with "
                                   "your Microsoft account: a password alone is not accepted."),
                    QStringLiteral("https://support.microsoft.com/office/"
                                   "pop-imap-and-smtp-settings-for-outlook-com-d088b986-291d-42b8-9564-9c414e2aa040")});
    rows.push_back({QStringLiteral("Microsoft 365"), {}, QStringLiteral("outlook.office365.com"), 995, tls,
                    {M::OAuth2}, microsoft(QStringLiteral("organizations")),
                    QStringLiteral("Your administrator must allow POP for your mailbox, and you must switch it on in "
                                   "Outlook on the web (Settings, Mail). Sign in with your work or school account."),
                    QStringLiteral("https://support.microsoft.com/")});
    rows.push_back({QStringLiteral("Yahoo Mail"),
                    {QStringLiteral("yahoo.com"), QStringLiteral("ymail.com"), QStringLiteral("rocketmail.com"),
                     QStringLiteral("yahoo.co.uk"), QStringLiteral("yahoo.de"), QStringLiteral("yahoo.fr"),
                     QStringLiteral("yahoo.it"), QStringLiteral("yahoo.es"), QStringLiteral("yahoo.ca"),
                     QStringLiteral("yahoo.co.in"), QStringLiteral("yahoo.com.au"), QStringLiteral("yahoo.com.br"),
                     QStringLiteral("yahoo.com.mx")},
                    QStringLiteral("pop.mail.yahoo.com"), 995, tls, {M::Password}, {},
                    QStringLiteral("Make an app password in your Yahoo account's security settings and sign in with "
                                   "it: your account password is not accepted."),
                    QStringLiteral("https://help.yahoo.com/kb/SLN15241.html")});
    rows.push_back({QStringLiteral("GMX"),
                    {QStringLiteral("gmx.de"), QStringLiteral("gmx.net"), QStringLiteral("gmx.at"),
                     QStringLiteral("gmx.ch")},
                    QStringLiteral("pop.gmx.net"), 995, tls, {M::Password}, {},
                    QStringLiteral("Switch POP3 on in GMX's mail settings (POP3 & IMAP). With two-factor "
                                   "authentication, sign in with an app password."),
                    QStringLiteral("https://hilfe.gmx.net/")});
    rows.push_back({QStringLiteral("GMX"), {QStringLiteral("gmx.com")}, QStringLiteral("pop.gmx.com"), 995, tls,
                    {M::Password}, {},
                    QStringLiteral("Switch POP3 on in GMX's mail settings (POP3 & IMAP). With two-factor "
                                   "authentication, sign in with an app password."),
                    QStringLiteral("https://support.gmx.com/")});
    rows.push_back({QStringLiteral("Fastmail"),
                    {QStringLiteral("fastmail.com"), QStringLiteral("fastmail.fm"), QStringLiteral("fastmail.net"),
                     QStringLiteral("fastmail.org"), QStringLiteral("fastmail.us"), QStringLiteral("fastmail.co.uk"),
                     QStringLiteral("fastmail.de"), QStringLiteral("messagingengine.com")},
                    QStringLiteral("pop.fastmail.com"), 995, tls, {M::Password}, {},
                    QStringLiteral("Make an app password in Fastmail's settings (Privacy & Security) and sign in with "
                                   "it: your account password is not accepted."),
                    QStringLiteral("https://www.fastmail.com/help/technical/servernamesandports.html")});
    rows.push_back({QStringLiteral("iCloud Mail"),
                    {QStringLiteral("icloud.com"), QStringLiteral("me.com"), QStringLiteral("mac.com")}, {}, 0, tls, {},
                    {}, QStringLiteral("iCloud Mail offers no POP3, only IMAP: this program cannot read it."),
                    QStringLiteral("https://support.apple.com/")});
    rows.push_back({QStringLiteral("Proton Mail"),
                    {QStringLiteral("proton.me"), QStringLiteral("protonmail.com"), QStringLiteral("protonmail.ch"),
                     QStringLiteral("pm.me")},
                    {}, 0, tls, {}, {},
                    QStringLiteral("Proton Mail offers no POP3 (its Bridge serves IMAP only): this program cannot "
                                   "read it."),
                    QStringLiteral("https://proton.me/support")});
    return rows;
}

} // namespace

QString Provider::serverField() const
{
    return offersPop3() ? host + QLatin1Char(':') + QString::number(port) : QString();
}

const std::vector<Provider> &providers()
{
    static const std::vector<Provider> table = makeTable();
    return table;
}

QString normalisedDomain(const QString &name)
{
    QString text = name.trimmed().toLower();
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    if (text.isEmpty())
        return {};
    const QString ace = QString::fromLatin1(QUrl::toAce(text));
    return isHostName(ace) ? ace : QString();
}

QString addressDomain(const QString &address)
{
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    return at < 0 ? QString() : normalisedDomain(address.mid(at + 1));
}

const Provider *providerForDomain(const QString &domain)
{
    const QString key = normalisedDomain(domain);
    if (key.isEmpty())
        return nullptr;
    for (const Provider &row : providers())
        if (row.domains.contains(key))
            return &row;
    return nullptr;
}

const Provider *providerForServer(const QString &host, const QString &domain)
{
    const QString server = normalisedDomain(host);
    if (server.isEmpty())
        return nullptr;
    if (const Provider *row = providerForDomain(domain); row && row->host == server)
        return row;
    for (const Provider &row : providers())
        if (row.domains.isEmpty() && row.host == server)
            return &row;
    return nullptr;
}

} // namespace vellmo
