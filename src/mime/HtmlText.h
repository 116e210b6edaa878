// HTML turned into plain text to read: tags dropped, paragraphs, line breaks, headings and
// list items as lines, links as their text followed by the address in angle brackets,
// character references decoded, scripts, styles and comments left out. Nothing is fetched and
// nothing runs; the text is only read. It takes time in proportion to the HTML's length, however
// the markup is made.
#pragma once

#include <QString>

#include <atomic>

namespace vellmo {

// With `cancel`, the conversion looks at it as it goes and, once it is true, stops and returns
// the text made so far.
QString htmlToText(const QString &html, const std::atomic<bool> *cancel = nullptr);

} // namespace vellmo
