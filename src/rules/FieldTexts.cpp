/*
 * Prepares one header field's values in the forms the header rules compare, making each form only
 * when it is first asked for and reusing the buffers from one message to the next. gather stores
 * pointers into the HeaderValues, so those headers must outlive every later call until reset.
 * text(), contains() and equals() build the texts, search keys or lowered bytes for all values at
 * once, and the made-flags record which forms exist. Pure-ASCII values never get search keys: they
 * are matched as lower-case bytes against the needle's ASCII key.
 */
#include "rules/FieldTexts.h"

#include "mailbox/Mailbox.h"
#include "text/DisplayText.h"
#include "text/SearchText.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace vellmo {

namespace {

// The characters whose keys the table holds: ASCII, Latin-1 and Latin Extended-A and -B,
// none of them a combining mark, so that a text of them has as its key the keys of its
// characters one after another.
constexpr char16_t kTabledChars = 0x250;

const std::array<QString, kTabledChars> &latinKeys()
{
    // A function-local static is built once, on the first call; each entry is searchKey of a
    // single character.
    static const std::array<QString, kTabledChars> table = [] {
        std::array<QString, kTabledChars> keys;
        for (char16_t c = 0; c < kTabledChars; ++c) {
            const QChar character(c);
            keys[c] = searchKey(QStringView(&character, 1));
        }
        return keys;
    }();
    return table;
}

qsizetype shownLength(const std::string &bytes)
{
    // A 1500-byte value gives 1000.
    return std::min<qsizetype>(static_cast<qsizetype>(bytes.size()), kMaxRuleFieldChars);
}

// An ASCII value's shown text: its bytes, one character each.
void asciiText(const std::string &bytes, QString &text)
{
    const qsizetype length = shownLength(bytes);
    // Resizing keeps the buffer's earlier capacity, so a reused QString does not allocate again.
    text.resize(length);
    QChar *out = text.data();
    for (qsizetype i = 0; i < length; ++i)
        out[i] = QLatin1Char(bytes[static_cast<std::size_t>(i)]);
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// The blanks QStringView::trimmed() takes off that are ASCII.
bool isAsciiBlank(char c)
{
    // '\t' through '\r' covers tab, LF, VT, FF and CR.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string_view trimmedAscii(std::string_view text)
{
    while (!text.empty() && isAsciiBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isAsciiBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

template <typename Text>
Text &buffer(std::vector<Text> &buffers, std::size_t index)
{
    // The vector only ever grows; buffers beyond count() still hold older messages' forms and are
    // never read.
    if (buffers.size() <= index)
        buffers.resize(index + 1);
    return buffers[index];
}

} // namespace

QString ruleFieldText(const std::string &bytes)
{
    // 4000 bytes leave room for 1000 characters of up to four UTF-8 bytes each; the cut steps back
    // over continuation bytes (10xxxxxx) to land on a character's start.
    constexpr std::size_t maxBytes = static_cast<std::size_t>(kMaxRuleFieldChars) * 4;
    QString text;
    if (bytes.size() <= maxBytes) {
        text = displayText(bytes);
    } else {
        std::size_t cut = maxBytes;
        while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xc0) == 0x80)
            --cut;
        text = displayText(bytes.substr(0, cut));
    }
    if (text.size() > kMaxRuleFieldChars) {
        qsizetype cut = kMaxRuleFieldChars;
        // If character 999 is a high surrogate, the cut keeps 999 characters so the surrogate pair
        // is not split.
        if (text[cut - 1].isHighSurrogate())
            --cut;
        text.truncate(cut);
    }
    return text;
}

void makeSearchKey(QStringView text, QString &key)
{
    const std::array<QString, kTabledChars> &table = latinKeys();
    qsizetype length = 0;
    for (const QChar c : text) {
        // A single character at or above U+0250 sends the whole text through searchKey, since the
        // table covers only the Latin ranges.
        if (c.unicode() >= kTabledChars) {
            key = searchKey(text);
            return;
        }
        // A first pass adds up the folded lengths, so the key is resized once and then filled
        // directly.
        length += table[c.unicode()].size();
    }
    key.resize(length);
    QChar *out = key.data();
    for (const QChar c : text) {
        const QString &folded = table[c.unicode()];
        out = std::copy(folded.begin(), folded.end(), out);
    }
}

SearchNeedle searchNeedle(const QString &value)
{
    SearchNeedle needle;
    makeSearchKey(value, needle.key);
    needle.ascii = std::all_of(needle.key.begin(), needle.key.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (needle.ascii)
        needle.asciiKey = needle.key.toStdString();
    return needle;
}

void FieldTexts::reset()
{
    values.clear();
    // The values are cleared but the buffers are kept for reuse.
    gathered = textsMade = keysMade = loweredMade = false;
}

void FieldTexts::gather(const std::string &name, const HeaderValues &headers)
{
    gathered = true;
    const auto add = [this](const std::string &bytes) {
        const bool ascii =
            std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        values.push_back({&bytes, ascii});
    };
    // Any field other than "from" and "subject" may occur several times; each occurrence is added
    // as its own value.
    if (name == "from") {
        if (headers.from)
            add(*headers.from);
    } else if (name == "subject") {
        if (headers.subject)
            add(*headers.subject);
    } else {
        for (const auto &[field, value] : headers.fields) {
            if (field == name)
                add(value);
        }
    }
}

void FieldTexts::makeTexts()
{
    textsMade = true;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i].ascii)
            asciiText(*values[i].bytes, buffer(texts, i));
        else
            buffer(texts, i) = ruleFieldText(*values[i].bytes);
    }
}

void FieldTexts::makeKeys()
{
    // ASCII values are compared by their bytes: their keys stay unmade.
    keysMade = true;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!values[i].ascii)
            makeSearchKey(text(i), buffer(keys, i));
    }
}

void FieldTexts::makeLowered()
{
    loweredMade = true;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!values[i].ascii)
            continue;
        std::string &lower = buffer(lowered, i);
        const std::string &bytes = *values[i].bytes;
        // Only the shown length is lowered, so an ASCII value is matched against the same first
        // 1000 characters as its shown text.
        lower.assign(bytes, 0, static_cast<std::size_t>(shownLength(bytes)));
        std::transform(lower.begin(), lower.end(), lower.begin(), asciiLower);
    }
}

const QString &FieldTexts::text(std::size_t index)
{
    if (!textsMade)
        makeTexts();
    return texts[index];
}

const QString &FieldTexts::key(std::size_t index)
{
    if (!keysMade)
        makeKeys();
    return keys[index];
}

bool FieldTexts::contains(std::size_t index, const SearchNeedle &needle)
{
    if (!values[index].ascii)
        return searchKeyContains(key(index), needle.key);
    // An ASCII value's key is its bytes in lower case: a key with another character is not in it.
    if (!needle.ascii)
        return false;
    if (!loweredMade)
        makeLowered();
    return lowered[index].find(needle.asciiKey) != std::string::npos;
}

bool FieldTexts::equals(std::size_t index, const SearchNeedle &needle)
{
    if (!values[index].ascii)
        return QStringView(key(index)).trimmed() == needle.key;
    if (!needle.ascii)
        return false;
    if (!loweredMade)
        makeLowered();
    // The ASCII counterpart: lowered bytes, trimmed of ASCII blanks, compared to the needle's
    // ASCII key.
    return trimmedAscii(lowered[index]) == needle.asciiKey;
}

} // namespace vellmo
