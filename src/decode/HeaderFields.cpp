/*
 * Line-level helpers for reading header fields: a caller checks each line with isFoldedLine,
 * appends continuation lines to the open field's value, splits a field's first line at its first
 * colon, compares names without regard to letter case, and trims the joined value before use.
 */
#include "decode/HeaderFields.h"

#include "decode/Text.h"

namespace vellmo {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

bool isFoldedLine(const std::string &line)
{
    return !line.empty() && (line[0] == ' ' || line[0] == '\t');
}

bool splitHeaderField(const std::string &line, std::string &name, std::string &value)
{
    // The first colon ends the name, so the value may itself hold colons, as a time like
    // "10:30:00" does.
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos)
        return false;
    name = line.substr(0, colon);
    value = line.substr(colon + 1);
    return true;
}

bool sameFieldName(const std::string &a, const std::string &b)
{
    return equalsIgnoringAsciiCase(a, b);
}

std::string trimFieldValue(const std::string &value)
{
    std::size_t begin = 0;
    std::size_t end = value.size();
    while (begin < end && isBlank(value[begin]))
        ++begin;
    while (end > begin && isBlank(value[end - 1]))
        --end;
    return value.substr(begin, end - begin);
}

} // namespace vellmo
