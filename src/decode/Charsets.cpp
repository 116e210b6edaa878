#include "decode/Charsets.h"

#include "decode/Utf8.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <string_view>
#include <utility>

namespace vellmo {

namespace {

// Names mail programs write for which iconv has another name, or which name a superset that
// they mean in practice (a "GB2312" message is written by GBK software, "Shift_JIS" by CP932).
constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kAliases{{
    {"x-sjis", "CP932"},
    {"shift_jis", "CP932"},
    {"shift-jis", "CP932"},
    {"sjis", "CP932"},
    {"windows-31j", "CP932"},
    {"x-euc-jp", "EUC-JP"},
    {"gb2312", "GBK"},
    {"x-gbk", "GBK"},
    {"gb_2312-80", "GBK"},
    {"euc-cn", "GBK"},
    {"ks_c_5601-1987", "CP949"},
    {"euc-kr", "CP949"},
    {"x-mac-roman", "MACINTOSH"},
    {"latin1", "ISO-8859-1"},
    {"utf8", "UTF-8"},
    {"ascii", "US-ASCII"},
}};

std::string lowered(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// One conversion descriptor, closed when it goes.
class Converter {
public:
    explicit Converter(const std::string &from) : cd(iconv_open("UTF-8", from.c_str())) {}
    ~Converter()
    {
        if (valid())
            iconv_close(cd);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    bool valid() const { return cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t handle() const { return cd; }

private:
    iconv_t cd;
};

constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD"; // U+FFFD

} // namespace

std::string canonicalCharset(const std::string &declared)
{
    std::string name = declared.substr(0, declared.find('*'));
    // Blanks and quotes a sloppy writer left around the name.
    const auto first = name.find_first_not_of(" \t\"'");
    if (first == std::string::npos)
        return {};
    name = name.substr(first, name.find_last_not_of(" \t\"'") - first + 1);
    const std::string key = lowered(name);
    for (const auto &[alias, canonical] : kAliases)
        if (key == alias)
            return std::string(canonical);
    // "iso8859-7" and "iso_8859-7" are "ISO-8859-7".
    if (key.rfind("iso8859", 0) == 0 || key.rfind("iso_8859", 0) == 0)
        return "ISO-8859" + key.substr(key.find("8859") + 4);
    return key;
}

bool isPassThroughCharset(const std::string &declared)
{
    const std::string name = lowered(canonicalCharset(declared));
    return name == "utf-8" || name == "us-ascii" || name == "iso-8859-1";
}

std::optional<std::string> toUtf8(const std::string &bytes, const std::string &declared)
{
    const std::string name = canonicalCharset(declared);
    // Names with characters no charset has never reach iconv (which would read "//" as options).
    if (name.empty() || name.size() > 40 || name.find('/') != std::string::npos)
        return std::nullopt;
    Converter converter(name);
    if (!converter.valid())
        return std::nullopt;

    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    std::array<char, 4096> buffer{};
    char *in = const_cast<char *>(bytes.data());
    std::size_t inLeft = bytes.size();
    bool flushing = false;
    while (true) {
        char *outPtr = buffer.data();
        std::size_t outLeft = buffer.size();
        // After the input, a call without input lets a stateful set (ISO-2022-JP) close its
        // last shift sequence.
        const std::size_t result = flushing ? iconv(converter.handle(), nullptr, nullptr, &outPtr, &outLeft)
                                            : iconv(converter.handle(), &in, &inLeft, &outPtr, &outLeft);
        const int error = result == static_cast<std::size_t>(-1) ? errno : 0;
        out.append(buffer.data(), static_cast<std::size_t>(outPtr - buffer.data()));
        if (error == E2BIG)
            continue;
        if (!flushing && (error == EILSEQ || error == EINVAL) && inLeft > 0) {
            // A byte the charset does not allow here, or a sequence cut off at the end: one
            // replacement character, and on after the byte.
            out += kReplacementCharacter;
            ++in;
            --inLeft;
            continue;
        }
        if (flushing) {
            // iconv writes code points beyond U+10FFFF (from UCS-4, say) in the long forms
            // of old UTF-8, which is no UTF-8 any more.
            if (!isValidUtf8(out))
                return withReplacements(out);
            return out;
        }
        flushing = true;
    }
}

} // namespace vellmo
