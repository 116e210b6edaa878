// HTML turned into plain text to read: tags dropped, paragraphs, line breaks, headings and
// list items as lines, links as their text followed by the address in angle brackets,
// character references decoded, scripts, styles and comments left out. Nothing is fetched and
// nothing runs; the text is only read.
#pragma once

#include <QString>

namespace vellmo {

QString htmlToText(const QString &html);

} // namespace vellmo
