// The values of one header field of the message at hand, in the forms the header rules
// compare: the text as the program shows it (its first kMaxRuleFieldChars characters) and
// that text's search key. Each form is made when a rule first asks for it, and the buffers are
// kept from one message to the next, so that a mailbox of 100,000 messages is read without
// 100,000 times as many allocations.
#pragma once

#include <QString>
#include <QStringView>

#include <string>
#include <vector>

namespace vellmo {

struct HeaderValues;

// The characters of a field a header rule looks at: as many as a view shows.
inline constexpr qsizetype kMaxRuleFieldChars = 1000;

// A value to look for as "contains" and "is" compare it: its search key, and when that key is
// ASCII, the same as bytes, which an ASCII field value is searched for without a key of its own.
struct SearchNeedle {
    QString key;
    std::string asciiKey;
    bool ascii = false;
};

SearchNeedle searchNeedle(const QString &value);

class FieldTexts {
public:
    // Forgets the values of the last message.
    void reset();
    bool isGathered() const { return gathered; }
    // Takes the values of the field `name` (lower case) from the header: "from" and "subject"
    // from their own places, any other field from the further fields, every occurrence.
    void gather(const std::string &name, const HeaderValues &headers);

    std::size_t count() const { return values.size(); }
    // The value's text as shown.
    const QString &text(std::size_t index);
    // Whether the value's search key holds the needle's; whether it is the needle's, blanks
    // around it aside.
    bool contains(std::size_t index, const SearchNeedle &needle);
    bool equals(std::size_t index, const SearchNeedle &needle);

private:
    void makeTexts();
    void makeKeys();
    void makeLowered();
    const QString &key(std::size_t index);

    struct Value {
        const std::string *bytes;
        bool ascii;
    };
    std::vector<Value> values;
    std::vector<QString> texts; ///< buffers; the first count() are this message's
    std::vector<QString> keys;  ///< the same, for the values that are not ASCII
    std::vector<std::string> lowered; ///< the same, the ASCII values' bytes with A-Z in lower case
    bool gathered = false;
    bool textsMade = false;
    bool keysMade = false;
    bool loweredMade = false;
};

// The first kMaxRuleFieldChars characters of the value as the program shows it
// (displayText). A value of megabytes is cut, at a character's start, before it is decoded,
// so it costs no more than a short one.
QString ruleFieldText(const std::string &bytes);

// Puts searchKey(text) into `key`, reusing its buffer. A text of Latin letters (below U+0250)
// is folded character by character from a table made once with searchKey; any other text
// goes through searchKey itself.
void makeSearchKey(QStringView text, QString &key);

} // namespace vellmo
