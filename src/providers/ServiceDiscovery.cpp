#include "providers/ServiceDiscovery.h"

#include <QDnsLookup>
#include <QUrl>

namespace vellmo {

namespace {

QString secureName(const QString &domain)
{
    return QStringLiteral("_pop3s._tcp.") + domain;
}

QString plainName(const QString &domain)
{
    return QStringLiteral("_pop3._tcp.") + domain;
}

// QDnsLookup gives an international target in Unicode; the choice wants it as the DNS has it.
QString aceTarget(const QString &target)
{
    if (target.isEmpty() || target == QLatin1String("."))
        return target;
    const QByteArray ace = QUrl::toAce(target);
    return ace.isEmpty() ? target : QString::fromLatin1(ace);
}

} // namespace

void DnsSrvResolver::lookUp(const QString &name)
{
    auto *lookup = new QDnsLookup(QDnsLookup::SRV, name, this);
    connect(lookup, &QDnsLookup::finished, this, [this, lookup, name] {
        QList<SrvRecord> records;
        if (lookup->error() == QDnsLookup::NoError) {
            for (const QDnsServiceRecord &record : lookup->serviceRecords())
                records.append({aceTarget(record.target()), record.port(), record.priority(), record.weight()});
        }
        lookup->deleteLater();
        emit answered(name, records);
    });
    lookup->lookup();
}

ServiceDiscovery::ServiceDiscovery(QObject *parent) : QObject(parent)
{
    deadline.setSingleShot(true);
    deadline.setInterval(5000);
    connect(&deadline, &QTimer::timeout, this, &ServiceDiscovery::cancel);
    setResolver(std::make_unique<DnsSrvResolver>());
}

ServiceDiscovery::~ServiceDiscovery() = default;

void ServiceDiscovery::setResolver(std::unique_ptr<SrvResolver> next)
{
    cancel();
    resolver = std::move(next);
    connect(resolver.get(), &SrvResolver::answered, this, &ServiceDiscovery::answered);
}

void ServiceDiscovery::find(const QString &domain)
{
    cancel();
    if (domain.isEmpty())
        return;
    wanted = domain;
    deadline.start();
    resolver->lookUp(secureName(domain));
    resolver->lookUp(plainName(domain));
}

void ServiceDiscovery::cancel()
{
    deadline.stop();
    wanted.clear();
    secure.reset();
    plain.reset();
}

void ServiceDiscovery::answered(const QString &name, const QList<SrvRecord> &records)
{
    // An answer to an earlier search, or to none, is dropped.
    if (wanted.isEmpty())
        return;
    if (name == secureName(wanted))
        secure = records;
    else if (name == plainName(wanted))
        plain = records;
    else
        return;
    decide();
}

void ServiceDiscovery::decide()
{
    // A usable "_pop3s" record decides at once; otherwise both answers are needed.
    const bool secureUsable = secure && usableRecord(*secure);
    if (!secureUsable && !(secure && plain))
        return;
    const std::optional<ServiceChoice> choice = chooseService(secure.value_or(QList<SrvRecord>{}),
                                                              plain.value_or(QList<SrvRecord>{}));
    const QString domain = wanted;
    cancel();
    if (choice)
        emit found(domain, *choice);
}

} // namespace vellmo
