// How the filter and the junk rules compare texts: with letter case and accents aside. A
// text's search key is its compatibility decomposition with the combining marks left out,
// case-folded: "Élan", "ELAN" and "élan" have the same key, and so do "ﬁle" and "file".
#pragma once

#include <QString>
#include <QStringView>

namespace vellmo {

// The key of a text for searching; a text of ASCII only costs one pass.
QString searchKey(QStringView text);

// Whether `key` (a search key) holds `needle` (a search key too).
inline bool searchKeyContains(QStringView key, QStringView needle)
{
    return key.contains(needle, Qt::CaseSensitive);
}

} // namespace vellmo
