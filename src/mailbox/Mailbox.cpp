#include "mailbox/Mailbox.h"

#include "text/DisplayText.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

namespace vellmo {

namespace {

// The known keys sorted stably by `less` in the direction asked for, then the messages without
// a key in the order they had.
template <typename Key, typename Less = std::less<Key>>
std::vector<int> keyedOrder(std::vector<Mailbox::Keyed<Key>> &known, const std::vector<int> &unknown, bool descending,
                            Less less = {})
{
    if (descending)
        std::stable_sort(known.begin(), known.end(), [&](const auto &a, const auto &b) { return less(b.key, a.key); });
    else
        std::stable_sort(known.begin(), known.end(), [&](const auto &a, const auto &b) { return less(a.key, b.key); });
    std::vector<int> order;
    order.reserve(known.size() + unknown.size());
    for (const auto &entry : known)
        order.push_back(entry.index);
    order.insert(order.end(), unknown.begin(), unknown.end());
    return order;
}

} // namespace

int Mailbox::indexOf(std::uint32_t number) const
{
    if (!indexValid) {
        byNumber.clear();
        byNumber.reserve(messages.size());
        for (std::size_t i = 0; i < messages.size(); ++i)
            byNumber.emplace(messages[i].number, static_cast<int>(i));
        indexValid = true;
    }
    const auto found = byNumber.find(number);
    return found == byNumber.end() ? -1 : found->second;
}

void Mailbox::clear()
{
    messages.clear();
    messages.shrink_to_fit();
    byNumber.clear();
    indexValid = false;
}

void Mailbox::append(Message message)
{
    if (indexValid)
        byNumber.emplace(message.number, count());
    messages.push_back(std::move(message));
}

void Mailbox::removeAt(const std::vector<int> &indexes)
{
    std::size_t next = 0;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (next < indexes.size() && static_cast<std::size_t>(indexes[next]) == i) {
            ++next;
            continue;
        }
        if (kept != i)
            messages[kept] = std::move(messages[i]);
        ++kept;
    }
    messages.resize(kept);
    indexValid = false;
}

std::vector<int> Mailbox::sort(SortKey key, bool descending)
{
    std::vector<int> order;
    switch (key) {
    case SortKey::Number:
    case SortKey::Size:
        order = listedOrder(key == SortKey::Size, descending);
        break;
    case SortKey::From:
    case SortKey::Subject:
        order = textOrder(key == SortKey::Subject, descending);
        break;
    case SortKey::Date:
        order = dateOrder(descending);
        break;
    }
    std::vector<Message> sorted;
    sorted.reserve(messages.size());
    for (const int i : order)
        sorted.push_back(std::move(messages[static_cast<std::size_t>(i)]));
    messages = std::move(sorted);
    indexValid = false;
    return order;
}

std::vector<int> Mailbox::listedOrder(bool bySize, bool descending) const
{
    std::vector<int> order(messages.size());
    std::iota(order.begin(), order.end(), 0);
    const auto value = [&](int i) -> std::int64_t {
        const Message &m = messages[static_cast<std::size_t>(i)];
        return bySize ? m.size : std::int64_t{m.number};
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return descending ? value(a) > value(b) : value(a) < value(b);
    });
    return order;
}

std::vector<int> Mailbox::textOrder(bool bySubject, bool descending) const
{
    // Each text is made a key once, and every key goes into one buffer: a sort of 100,000
    // messages compares about two million times, far too often to decode and fold letter case
    // in each comparison, and a string of its own for each key would cost as much as the sort.
    // The first four characters of a key, packed into one number, decide most comparisons
    // without a look into the buffer.
    struct Span {
        std::uint64_t head;
        qsizetype from;
        qsizetype length;
    };
    QString pool;
    std::size_t bytes = 0;
    for (const Message &message : messages) {
        if (const HeaderValues *headers = message.headers.get())
            bytes += (bySubject ? headers->subject : headers->from).value_or(std::string()).size();
    }
    pool.reserve(static_cast<qsizetype>(bytes));
    std::vector<Keyed<Span>> known;
    std::vector<int> unknown;
    known.reserve(messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const HeaderValues *headers = messages[i].headers.get();
        const std::optional<std::string> *text = headers ? (bySubject ? &headers->subject : &headers->from) : nullptr;
        if (!text || !text->has_value()) {
            unknown.push_back(static_cast<int>(i));
            continue;
        }
        const qsizetype from = pool.size();
        appendTextSortKey(pool, **text);
        std::uint64_t head = 0;
        for (qsizetype k = 0; k < 4; ++k)
            head = head << 16 | (from + k < pool.size() ? pool.at(from + k).unicode() : 0u);
        known.push_back({{head, from, pool.size() - from}, static_cast<int>(i)});
    }
    const QChar *chars = pool.constData();
    const auto less = [chars](const Span &a, const Span &b) {
        if (a.head != b.head)
            return a.head < b.head;
        return QStringView(chars + a.from, a.length) < QStringView(chars + b.from, b.length);
    };
    return keyedOrder(known, unknown, descending, less);
}

std::vector<int> Mailbox::dateOrder(bool descending) const
{
    // Whole seconds, as the header gives them: a date-time value is a fraction of a day, and
    // one instant reached from two zones can differ in its last bit.
    constexpr double kSecondsPerDay = 86400.0;
    std::vector<Keyed<std::int64_t>> known;
    std::vector<int> unknown;
    known.reserve(messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const HeaderValues *headers = messages[i].headers.get();
        // The instant in UTC where the header gave it (local time repeats an hour when the
        // clocks go back), else the local value.
        std::optional<double> date;
        if (headers)
            date = headers->utcDate ? headers->utcDate : headers->date;
        if (date && std::isfinite(*date) && std::abs(*date) < 1e7)
            known.push_back({std::llround(*date * kSecondsPerDay), static_cast<int>(i)});
        else
            unknown.push_back(static_cast<int>(i));
    }
    return keyedOrder(known, unknown, descending);
}

QString textSortKey(const std::string &bytes)
{
    QString key;
    appendTextSortKey(key, bytes);
    return key;
}

void appendTextSortKey(QString &out, const std::string &bytes)
{
    // Read as the list shows it (displayText), then case-folded, so that "Re:", "RE:" and "re:"
    // sort as one. ASCII, the common text, is folded here without a string of its own.
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const auto size = static_cast<qsizetype>(bytes.size());
    if (ascii) {
        const qsizetype from = out.size();
        out.append(QLatin1StringView(bytes.data(), size));
        QChar *chars = out.data() + from;
        for (qsizetype i = 0; i < size; ++i) {
            const char16_t c = chars[i].unicode();
            if (c >= u'A' && c <= u'Z')
                chars[i] = QChar(c + (u'a' - u'A'));
        }
        return;
    }
    out.append(displayText(bytes).toCaseFolded());
}

} // namespace vellmo
