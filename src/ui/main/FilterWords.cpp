/*
 * Splits the filter text into search keys and keeps only the keys that no longer kept key
 * contains. Rows and other filters are tested against that pruned list.
 */
#include "ui/main/FilterWords.h"

#include "text/SearchText.h"

#include <algorithm>
#include <utility>

FilterWords::FilterWords(const QString &text)
{
    QStringList all;
    qsizetype start = -1;
    // The loop runs one past the end so the end of the text closes the last word, as white space
    // would: in "ab cd", i = 5 takes "cd".
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool space = i == text.size() || text.at(i).isSpace();
        if (!space && start < 0)
            start = i;
        if (space && start >= 0) {
            QString key = vellmo::searchKey(QStringView(text).mid(start, i - start));
            if (!key.isEmpty())
                all.append(std::move(key));
            start = -1;
        }
    }
    // The stable longest-first order means each key is checked only against keys at least as long.
    // Of two equal keys the second is dropped, since the first contains it.
    std::stable_sort(all.begin(), all.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &key : std::as_const(all)) {
        if (std::none_of(keys.cbegin(), keys.cend(), [&key](const QString &longer) { return longer.contains(key); }))
            keys.append(key);
    }
}

bool FilterWords::matches(QStringView key) const
{
    return std::all_of(keys.cbegin(), keys.cend(),
                       [key](const QString &word) { return vellmo::searchKeyContains(key, word); });
}

bool FilterWords::narrows(const FilterWords &wider) const
{
    // Each wider word must lie inside one of these words: "report" narrows "port", but "port" does
    // not narrow "report".
    return std::all_of(wider.keys.cbegin(), wider.keys.cend(), [this](const QString &word) {
        return std::any_of(keys.cbegin(), keys.cend(), [&word](const QString &mine) { return mine.contains(word); });
    });
}
