// A resolver of SRV records played by the test: it keeps the names asked for, and answers
// only when the test says, so that no test asks the DNS.
#pragma once

#include "providers/ServiceDiscovery.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vellmo::test {

class FakeSrvResolver : public vellmo::SrvResolver {
    Q_OBJECT

public:
    using SrvResolver::SrvResolver;
    void lookUp(const QString &name) override { asked.append(name); }
    // The answer to a name, as the DNS would give it.
    void answer(const QString &name, const QList<vellmo::SrvRecord> &records) { emit answered(name, records); }

    QStringList asked;
};

} // namespace vellmo::test
