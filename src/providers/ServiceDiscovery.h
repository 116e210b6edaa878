// Finding a domain's POP3 server in the DNS (RFC 6186) without blocking: both service names
// are asked at once through an SrvResolver, and the answer is chosen by chooseService. A new
// search drops the one under way; one that takes longer than its time limit finds nothing.
#pragma once

#include "providers/ServiceRecords.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

namespace vellmo {

// Asks the DNS for the SRV records of a name. The tests put one of their own in its place.
class SrvResolver : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    // Starts a query; answered() follows once, on a later turn of the event loop, with no
    // records when the name has none or the query failed.
    virtual void lookUp(const QString &name) = 0;

signals:
    void answered(const QString &name, const QList<vellmo::SrvRecord> &records);
};

// The system's resolver, through QDnsLookup (which asks it away from the calling thread).
class DnsSrvResolver : public SrvResolver {
    Q_OBJECT

public:
    using SrvResolver::SrvResolver;
    void lookUp(const QString &name) override;
};

class ServiceDiscovery : public QObject {
    Q_OBJECT

public:
    // Asks the system's resolver until setResolver gives another.
    explicit ServiceDiscovery(QObject *parent = nullptr);
    ~ServiceDiscovery() override;

    // Asks this resolver from now on; a search under way is dropped.
    void setResolver(std::unique_ptr<SrvResolver> resolver);
    // How long a search may take before it finds nothing (5 s unless set).
    void setTimeLimit(int milliseconds) { deadline.setInterval(milliseconds); }

    // Looks for the POP3 server of a domain (ACE form); found() follows, or nothing.
    void find(const QString &domain);
    // Drops the search under way, if any.
    void cancel();
    bool isSearching() const { return !wanted.isEmpty(); }
    QString domain() const { return wanted; }

signals:
    void found(const QString &domain, const vellmo::ServiceChoice &choice);

private:
    void answered(const QString &name, const QList<SrvRecord> &records);
    void decide();

    std::unique_ptr<SrvResolver> resolver;
    QTimer deadline;
    QString wanted;
    std::optional<QList<SrvRecord>> secure; ///< the "_pop3s" answer, once it came
    std::optional<QList<SrvRecord>> plain;  ///< the "_pop3" answer, once it came
};

} // namespace vellmo
