#include "providers/ServiceRecords.h"

#include <algorithm>

namespace vellmo {

namespace {

bool isLabel(QStringView label)
{
    if (label.isEmpty() || label.size() > 63 || label.front() == QLatin1Char('-') || label.back() == QLatin1Char('-'))
        return false;
    return std::all_of(label.begin(), label.end(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
               || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-');
    });
}

bool notOffered(const QString &target)
{
    return target.isEmpty() || target == QLatin1String(".");
}

} // namespace

bool isHostName(const QString &name)
{
    QStringView text(name);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    if (text.isEmpty() || text.size() > 253)
        return false;
    const QList<QStringView> labels = text.split(QLatin1Char('.'));
    if (labels.size() < 2 || !std::all_of(labels.begin(), labels.end(), isLabel))
        return false;
    const QStringView last = labels.back();
    return !std::all_of(last.begin(), last.end(), [](QChar c) { return c.isDigit(); });
}

QList<SrvRecord> orderedRecords(QList<SrvRecord> records)
{
    std::stable_sort(records.begin(), records.end(), [](const SrvRecord &a, const SrvRecord &b) {
        if (a.priority != b.priority)
            return a.priority < b.priority;
        if (a.weight != b.weight)
            return a.weight > b.weight;
        const int byName = QString::compare(a.target, b.target, Qt::CaseInsensitive);
        return byName != 0 ? byName < 0 : a.port < b.port;
    });
    return records;
}

std::optional<SrvRecord> usableRecord(const QList<SrvRecord> &records)
{
    if (std::any_of(records.begin(), records.end(), [](const SrvRecord &r) { return notOffered(r.target); }))
        return std::nullopt;
    for (const SrvRecord &record : orderedRecords(records))
        if (record.port != 0 && record.port != 65535 && isHostName(record.target))
            return record;
    return std::nullopt;
}

std::optional<ServiceChoice> chooseService(const QList<SrvRecord> &pop3s, const QList<SrvRecord> &pop3)
{
    const auto choice = [](const SrvRecord &record, Security security) {
        QString host = record.target.toLower();
        if (host.endsWith(QLatin1Char('.')))
            host.chop(1);
        return ServiceChoice{host, record.port, security};
    };
    if (const std::optional<SrvRecord> record = usableRecord(pop3s))
        return choice(*record, Security::Tls);
    if (const std::optional<SrvRecord> record = usableRecord(pop3))
        return choice(*record, Security::StlsRequired);
    return std::nullopt;
}

} // namespace vellmo
