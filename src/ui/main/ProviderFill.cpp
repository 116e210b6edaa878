#include "ui/main/ProviderFill.h"

#include "net/ServerAddress.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QUrl>
#include <QLineEdit>

using vellmo::Provider;

namespace {

const QString kDnsNote = QStringLiteral("Server taken from the DNS service records of the address's domain: "
                                        "check that it is your provider's.");

} // namespace

ProviderFill::ProviderFill(QLineEdit *user, QLineEdit *server, QComboBox *security, QGridLayout *fields,
                           QObject *parent)
    : QObject(parent), userEdit(user), serverEdit(server), securityBox(security), noteLabel(new QLabel)
{
    noteLabel->setObjectName(QStringLiteral("providerNote"));
    noteLabel->setAccessibleName(QStringLiteral("Provider note"));
    noteLabel->setWordWrap(true);
    noteLabel->setOpenExternalLinks(true);
    noteLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    noteLabel->hide();
    fields->addWidget(noteLabel, fields->rowCount(), 0, 1, fields->columnCount());
    QWidget::setTabOrder(securityBox, noteLabel);

    // Only what the user does counts: the settings filling the fields at the start fill nothing.
    connect(userEdit, &QLineEdit::textEdited, this, &ProviderFill::userEdited);
    connect(userEdit, &QLineEdit::editingFinished, this, &ProviderFill::userFinished);
    connect(serverEdit, &QLineEdit::textEdited, this, &ProviderFill::serverEdited);
    connect(&dns, &vellmo::ServiceDiscovery::found, this, &ProviderFill::found);
}

QString ProviderFill::domain() const
{
    return vellmo::addressDomain(userEdit->text());
}

const Provider *ProviderFill::provider() const
{
    const QString at = domain();
    if (const Provider *row = vellmo::providerForDomain(at))
        return row;
    const std::string host = vellmo::splitServerAddress(serverEdit->text().trimmed().toStdString()).host;
    return vellmo::providerForServer(QString::fromStdString(host), at);
}

SignInSuggestion ProviderFill::suggestion() const
{
    SignInSuggestion result;
    const Provider *row = provider();
    if (!row || !row->offersPop3())
        return result;
    result.provider = row->name;
    result.method = row->suggestedSignIn();
    result.methods = row->signIn;
    result.oauth = row->oauth;
    return result;
}

bool ProviderFill::fillable() const
{
    const QString text = serverEdit->text();
    return text.isEmpty() || (!filled.isEmpty() && text == filled);
}

void ProviderFill::userEdited()
{
    // The address changed: a search for its former domain is no longer wanted.
    dns.cancel();
    const QString at = domain();
    const Provider *row = vellmo::providerForDomain(at);
    if (row && row->offersPop3() && fillable())
        fill(row->serverField(), row->security, at, false);
    else if (at != filledDomain)
        takeBack();
    update();
}

void ProviderFill::userFinished()
{
    const QString at = domain();
    // Only a whole domain the table does not know, and only while there is something to fill.
    if (at.isEmpty() || vellmo::providerForDomain(at) || !fillable() || (filledFromDns && !filled.isEmpty()))
        return;
    if (!dns.isSearching() || dns.domain() != at)
        dns.find(at);
}

void ProviderFill::serverEdited()
{
    // A server the user typed is theirs: it is never taken back or replaced.
    if (serverEdit->text() != filled) {
        filled.clear();
        filledDomain.clear();
        filledFromDns = false;
        dns.cancel();
    }
    update();
}

void ProviderFill::found(const QString &at, const vellmo::ServiceChoice &choice)
{
    if (at != domain() || !fillable())
        return;
    fill(choice.serverField(), choice.security, at, true);
    update();
}

void ProviderFill::fill(const QString &server, vellmo::Security security, const QString &at, bool fromDns)
{
    if (filled.isEmpty() || serverEdit->text() != filled)
        securityBefore = securityBox->currentIndex();
    filled = server;
    filledDomain = at;
    filledFromDns = fromDns;
    securityFilled = static_cast<int>(security);
    serverEdit->setText(server);
    securityBox->setCurrentIndex(securityFilled);
}

void ProviderFill::takeBack()
{
    if (!filled.isEmpty() && serverEdit->text() == filled) {
        serverEdit->clear();
        if (securityBox->currentIndex() == securityFilled)
            securityBox->setCurrentIndex(securityBefore);
    }
    filled.clear();
    filledDomain.clear();
    filledFromDns = false;
}

void ProviderFill::update()
{
    const Provider *row = provider();
    if (row) {
        // Table text only: nothing the user typed goes into the rich text.
        const QString url = row->helpUrl.toHtmlEscaped();
        noteLabel->setTextFormat(Qt::RichText);
        // The link reads as the help site's name; the whole address is its target and tooltip.
        noteLabel->setText(row->firstSteps.toHtmlEscaped() + QStringLiteral(" <a href=\"") + url
                           + QStringLiteral("\">") + QUrl(row->helpUrl).host().toHtmlEscaped()
                           + QStringLiteral("</a>"));
        noteLabel->setToolTip(row->helpUrl);
        noteLabel->setAccessibleDescription(row->firstSteps + QLatin1Char(' ') + row->helpUrl);
    } else if (filledFromDns && serverEdit->text() == filled) {
        noteLabel->setTextFormat(Qt::PlainText);
        noteLabel->setText(kDnsNote);
        noteLabel->setToolTip(QString());
        noteLabel->setAccessibleDescription(kDnsNote);
    }
    noteLabel->setVisible(row || (filledFromDns && !filled.isEmpty() && serverEdit->text() == filled));

    const SignInSuggestion now = suggestion();
    if (!(now == suggested)) {
        suggested = now;
        emit signInSuggested(now);
    }
}
