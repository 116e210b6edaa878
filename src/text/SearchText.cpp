/*
 * Builds the key that searchKeyContains compares. ASCII text only has its letters lowered one by
 * one. Any other text goes through compatibility decomposition, loses its non-spacing and
 * enclosing marks, and is then case-folded.
 */
#include "text/SearchText.h"

namespace vellmo {

QString searchKey(QStringView text)
{
    bool ascii = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    // For ASCII, decomposition changes nothing and case folding only maps A to Z onto a to z, so
    // the single pass gives the same key.
    if (ascii) {
        QString key(text.size(), Qt::Uninitialized);
        QChar *out = key.data();
        for (QChar c : text) {
            const char16_t u = c.unicode();
            *out++ = QChar(u >= 'A' && u <= 'Z' ? static_cast<char16_t>(u + ('a' - 'A')) : u);
        }
        return key;
    }
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_KD);
    QString key;
    key.reserve(decomposed.size());
    for (QChar c : decomposed) {
        const QChar::Category category = c.category();
        // Marks are dropped after the decomposition has split them from their letters, which is
        // what makes "é" key as "e".
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing)
            continue;
        key.append(c);
    }
    return key.toCaseFolded();
}

} // namespace vellmo
