#include "mime/HtmlText.h"

#include <QHash>
#include <QStringView>

#include <algorithm>
#include <vector>

namespace vellmo {

namespace {

// The named character references mail writers use most; others stay as written.
const QHash<QString, char32_t> &namedReferences()
{
    static const QHash<QString, char32_t> names{
        {QStringLiteral("amp"), U'&'},      {QStringLiteral("lt"), U'<'},       {QStringLiteral("gt"), U'>'},
        {QStringLiteral("quot"), U'"'},     {QStringLiteral("apos"), U'\''},    {QStringLiteral("nbsp"), U'\u00A0'},
        {QStringLiteral("copy"), U'\u00A9'}, {QStringLiteral("reg"), U'\u00AE'}, {QStringLiteral("trade"), U'\u2122'},
        {QStringLiteral("mdash"), U'\u2014'}, {QStringLiteral("ndash"), U'\u2013'}, {QStringLiteral("hellip"), U'\u2026'},
        {QStringLiteral("lsquo"), U'\u2018'}, {QStringLiteral("rsquo"), U'\u2019'}, {QStringLiteral("ldquo"), U'\u201C'},
        {QStringLiteral("rdquo"), U'\u201D'}, {QStringLiteral("euro"), U'\u20AC'}, {QStringLiteral("pound"), U'\u00A3'},
        {QStringLiteral("bull"), U'\u2022'}, {QStringLiteral("middot"), U'\u00B7'}, {QStringLiteral("shy"), U'\u00AD'},
        {QStringLiteral("zwnj"), U'\u200C'}, {QStringLiteral("laquo"), U'\u00AB'}, {QStringLiteral("raquo"), U'\u00BB'},
    };
    return names;
}

bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// Elements whose start and end are line breaks of the text.
bool isBlock(QStringView name)
{
    static const char *const blocks[] = {"p",   "div", "h1",     "h2",      "h3",    "h4",     "h5",     "h6",
                                         "ul",  "ol",  "table",  "tr",      "blockquote", "pre", "section",
                                         "article", "header", "footer", "address", "dl", "dt",  "dd",
                                         "center", "form", "fieldset", "nav", "main", "figure"};
    for (const char *block : blocks)
        if (name == QLatin1String(block))
            return true;
    return false;
}

// Elements whose whole content is left out.
bool isHidden(QStringView name)
{
    return name == u"script" || name == u"style" || name == u"head" || name == u"title" || name == u"template";
}

// The most characters between a reference's '&' and its ';' (none of those read is as long).
constexpr qsizetype kLongestReference = 31;

qsizetype reference(QStringView html, qsizetype pos, char32_t &code);

// Text with its character references decoded.
QString withReferences(QStringView text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype pos = 0; pos < text.size();) {
        char32_t code = 0;
        if (text[pos] == u'&') {
            if (const qsizetype length = reference(text, pos, code)) {
                result += QString::fromUcs4(&code, 1);
                pos += length;
                continue;
            }
        }
        result += text[pos++];
    }
    return result;
}

// The value of an attribute in the text of a start tag, references decoded, or empty.
QString attribute(QStringView tag, QStringView wanted)
{
    qsizetype i = 0;
    // Past the element's name.
    while (i < tag.size() && !isSpace(tag[i]) && tag[i] != u'/')
        ++i;
    while (i < tag.size()) {
        while (i < tag.size() && (isSpace(tag[i]) || tag[i] == u'/'))
            ++i;
        const qsizetype nameStart = i;
        while (i < tag.size() && !isSpace(tag[i]) && tag[i] != u'=' && tag[i] != u'/')
            ++i;
        const QStringView name = tag.sliced(nameStart, i - nameStart);
        while (i < tag.size() && isSpace(tag[i]))
            ++i;
        QStringView value;
        if (i < tag.size() && tag[i] == u'=') {
            ++i;
            while (i < tag.size() && isSpace(tag[i]))
                ++i;
            if (i < tag.size() && (tag[i] == u'"' || tag[i] == u'\'')) {
                const QChar quote = tag[i++];
                const qsizetype end = tag.indexOf(quote, i);
                const qsizetype stop = end < 0 ? tag.size() : end;
                value = tag.sliced(i, stop - i);
                i = stop + 1;
            } else {
                const qsizetype valueStart = i;
                while (i < tag.size() && !isSpace(tag[i]))
                    ++i;
                value = tag.sliced(valueStart, i - valueStart);
            }
        }
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return withReferences(value);
        if (name.isEmpty())
            ++i;
    }
    return {};
}

// Builds the text: runs of blanks become one space outside <pre>, and line breaks are asked
// for rather than written, so that several block ends in a row give one blank line at most.
class TextBuilder {
public:
    void text(QStringView chunk, bool preformatted)
    {
        for (const QChar c : chunk) {
            if (preformatted) {
                if (c == u'\r')
                    continue;
                flushBreaks();
                out += c;
                pendingSpace = false;
                continue;
            }
            if (isSpace(c)) {
                pendingSpace = !out.isEmpty() && !out.endsWith(u'\n');
                continue;
            }
            flushBreaks();
            if (pendingSpace)
                out += u' ';
            pendingSpace = false;
            out += c;
        }
    }
    void character(char32_t code)
    {
        flushBreaks();
        if (pendingSpace)
            out += u' ';
        pendingSpace = false;
        out += QString::fromUcs4(&code, 1);
    }
    // A line break here; with `blank`, an empty line between what comes before and after.
    void lineBreak(bool blank)
    {
        pendingSpace = false;
        if (out.isEmpty())
            return;
        wantedBreaks = std::max(wantedBreaks, blank ? 2 : 1);
    }
    // A forced line break (<br>): each one counts.
    void hardBreak()
    {
        flushBreaks();
        pendingSpace = false;
        out += u'\n';
    }
    void raw(const QString &chunk)
    {
        flushBreaks();
        if (pendingSpace)
            out += u' ';
        pendingSpace = false;
        out += chunk;
    }
    QString finish()
    {
        // No blanks at line ends, none at the end.
        QString result;
        result.reserve(out.size());
        qsizetype lineStart = 0;
        while (lineStart <= out.size()) {
            qsizetype end = out.indexOf(u'\n', lineStart);
            if (end < 0)
                end = out.size();
            qsizetype stop = end;
            while (stop > lineStart && (out[stop - 1] == u' ' || out[stop - 1] == u'\t'))
                --stop;
            result += QStringView(out).sliced(lineStart, stop - lineStart);
            if (end < out.size())
                result += u'\n';
            lineStart = end + 1;
        }
        while (result.endsWith(u'\n'))
            result.chop(1);
        return result;
    }

private:
    void flushBreaks()
    {
        if (wantedBreaks == 0)
            return;
        qsizetype have = 0;
        for (qsizetype i = out.size() - 1; i >= 0 && out[i] == u'\n' && have < 2; --i)
            ++have;
        for (; have < wantedBreaks; ++have)
            out += u'\n';
        wantedBreaks = 0;
    }

    QString out;
    bool pendingSpace = false;
    int wantedBreaks = 0;
};

// Decodes the character reference starting at html[pos] ('&'); returns its length, 0 when
// it is none.
qsizetype reference(QStringView html, qsizetype pos, char32_t &code)
{
    // The ';' is looked for only as far as the longest reference reaches: a text of many '&'
    // is then read in one pass, not once more from each of them.
    const QStringView reach = html.sliced(pos + 1, std::min(kLongestReference + 1, html.size() - pos - 1));
    const qsizetype end = reach.indexOf(u';');
    if (end < 0)
        return 0;
    const qsizetype semicolon = pos + 1 + end;
    const QStringView body = html.sliced(pos + 1, semicolon - pos - 1);
    if (body.startsWith(u'#')) {
        bool ok = false;
        const bool hex = body.size() > 1 && (body[1] == u'x' || body[1] == u'X');
        const uint value = body.sliced(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
        if (!ok)
            return 0;
        // Zero, surrogates and what is beyond Unicode read as the replacement character.
        code = (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) ? U'\uFFFD' : value;
        return semicolon - pos + 1;
    }
    const auto found = namedReferences().constFind(body.toString());
    if (found == namedReferences().cend())
        return 0;
    code = *found;
    return semicolon - pos + 1;
}

} // namespace

QString htmlToText(const QString &htmlText, const std::atomic<bool> *cancel)
{
    const QStringView html(htmlText);
    TextBuilder builder;
    int preformatted = 0;
    QString linkTarget;
    bool inLink = false; ///< between a link's start and end tags
    QString linkText;
    // The number of the next item of each open list; 0 for a list without numbers.
    std::vector<int> lists;
    qsizetype pos = 0;
    const qsizetype size = html.size();
    while (pos < size) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            break;
        const QChar c = html[pos];
        if (c == u'&') {
            char32_t code = 0;
            if (const qsizetype length = reference(html, pos, code)) {
                builder.character(code);
                if (inLink)
                    linkText += QString::fromUcs4(&code, 1);
                pos += length;
                continue;
            }
        }
        if (c != u'<') {
            qsizetype end = pos + 1;
            while (end < size && html[end] != u'<' && html[end] != u'&')
                ++end;
            const QStringView chunk = html.sliced(pos, end - pos);
            builder.text(chunk, preformatted > 0);
            if (inLink)
                linkText += chunk;
            pos = end;
            continue;
        }
        if (html.sliced(pos).startsWith(u"<!--")) {
            const qsizetype end = html.indexOf(u"-->", pos + 4);
            pos = end < 0 ? size : end + 3;
            continue;
        }
        const qsizetype close = html.indexOf(u'>', pos + 1);
        if (close < 0) {
            // A "<" that starts no tag is text.
            builder.text(html.sliced(pos), preformatted > 0);
            break;
        }
        const QStringView tag = html.sliced(pos + 1, close - pos - 1);
        pos = close + 1;
        const bool closing = tag.startsWith(u'/');
        const QStringView rest = closing ? tag.sliced(1) : tag;
        qsizetype nameEnd = 0;
        while (nameEnd < rest.size() && !isSpace(rest[nameEnd]) && rest[nameEnd] != u'/')
            ++nameEnd;
        const QString name = rest.first(nameEnd).toString().toLower();
        if (name.isEmpty() || name.startsWith(u'!') || name.startsWith(u'?'))
            continue;

        if (isHidden(name) && !closing) {
            // Everything up to the matching end tag is left out.
            const QString endTag = QStringLiteral("</") + name;
            const qsizetype end = html.indexOf(endTag, pos, Qt::CaseInsensitive);
            if (end < 0) {
                pos = size;
            } else {
                const qsizetype endClose = html.indexOf(u'>', end);
                pos = endClose < 0 ? size : endClose + 1;
            }
            continue;
        }
        if (name == u"br") {
            builder.hardBreak();
        } else if (name == u"hr") {
            builder.lineBreak(false);
            builder.raw(QStringLiteral("----"));
            builder.lineBreak(false);
        } else if (name == u"li") {
            if (!closing) {
                builder.lineBreak(false);
                if (!lists.empty() && lists.back() > 0)
                    builder.raw(QString::number(lists.back()++) + QStringLiteral(". "));
                else
                    builder.raw(QStringLiteral("- "));
            }
        } else if (name == u"ul" || name == u"ol") {
            if (closing) {
                if (!lists.empty())
                    lists.pop_back();
            } else {
                lists.push_back(name == u"ol" ? 1 : 0);
            }
            builder.lineBreak(lists.empty());
        } else if (name == u"td" || name == u"th") {
            if (closing)
                builder.text(u" ", false);
        } else if (name == u"img") {
            const QString alt = attribute(rest, u"alt").trimmed();
            if (!alt.isEmpty())
                builder.raw(QLatin1Char('[') + alt + QLatin1Char(']'));
        } else if (name == u"a") {
            if (!closing) {
                linkTarget = attribute(rest, u"href").trimmed();
                inLink = true;
                linkText.clear();
            } else if (inLink) {
                // The address follows the link's text, unless the text already says it.
                const QString shown = linkText.simplified();
                QString target = linkTarget;
                if (target.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
                    target = target.mid(7);
                if (!target.isEmpty() && !target.startsWith(u'#') && shown != target && shown != linkTarget)
                    builder.raw(QStringLiteral(" <") + target + QLatin1Char('>'));
                inLink = false;
                linkTarget.clear();
            }
        } else if (isBlock(name)) {
            if (name == u"pre")
                preformatted = closing ? std::max(0, preformatted - 1) : preformatted + 1;
            const bool paragraph = name == u"p" || name.startsWith(u'h') || name == u"blockquote" ||
                                   name == u"table" || name == u"pre";
            builder.lineBreak(paragraph);
        }
    }
    return builder.finish();
}

} // namespace vellmo
