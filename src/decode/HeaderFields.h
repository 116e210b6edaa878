// Fields of a message header (RFC 5322), line by line: a field starts with its name and a
// colon; a line that starts with a blank or a tab continues (folds) the field before it.
#pragma once

#include <string>

namespace vellmo {

// Whether the line continues the field before it.
bool isFoldedLine(const std::string &line);

// The name (as written, before the first colon) and the value (everything after the colon)
// of a field's first line; false for a line that has no colon.
bool splitHeaderField(const std::string &line, std::string &name, std::string &value);

// Whether two field names are the same, letter case aside (ASCII).
bool sameFieldName(const std::string &a, const std::string &b);

// The value of a field with its folds undone: the lines are joined as they stand (RFC 5322
// unfolding removes only the line ends), then blanks, tabs and line-end bytes are removed at
// both ends.
std::string trimFieldValue(const std::string &value);

} // namespace vellmo
