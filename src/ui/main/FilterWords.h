// The words typed into the message list's filter, as search keys (vellmo::searchKey): the
// text split at white space, longest first, leaving out a word that another holds (a row that
// holds the longer word holds it too). No word filters nothing.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

class FilterWords {
public:
    FilterWords() = default;
    explicit FilterWords(const QString &text);

    bool isEmpty() const { return keys.isEmpty(); }
    // Whether a search key holds every word.
    bool matches(QStringView key) const;
    // Whether whatever holds these words holds every word of `wider` too: filtering by these
    // only narrows what `wider` lets through.
    bool narrows(const FilterWords &wider) const;

    friend bool operator==(const FilterWords &a, const FilterWords &b) { return a.keys == b.keys; }
    friend bool operator!=(const FilterWords &a, const FilterWords &b) { return a.keys != b.keys; }

private:
    QStringList keys;
};
