#include "mime/ReadableMessage.h"

#include "decode/Charsets.h"
#include "mime/HtmlText.h"

// GLib's headers use "signals" as a name, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")

#include <memory>
#include <mutex>
#include <optional>

namespace vellmo {

namespace {

void initGMime()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// GLib objects and strings, released when they go.
struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, ObjectUnref>;

struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
using GString = std::unique_ptr<char, GFree>;

QString fromUtf8(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

QString addresses(InternetAddressList *list)
{
    if (!list || internet_address_list_length(list) == 0)
        return {};
    const GString text(internet_address_list_to_string(list, nullptr, FALSE));
    return fromUtf8(text.get());
}

// The decoded content of a part, in a memory stream whose bytes streamBytes() shows.
GObjectPtr<GMimeStream> decodedStream(GMimePart *part)
{
    GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new());
    // The wrapper undoes the transfer encoding it knows; an unknown one leaves the bytes.
    if (GMimeDataWrapper *wrapper = g_mime_part_get_content(part))
        g_mime_data_wrapper_write_to_stream(wrapper, stream.get());
    return stream;
}

QByteArrayView streamBytes(GMimeStream *stream)
{
    GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
    return {reinterpret_cast<const char *>(bytes->data), static_cast<qsizetype>(bytes->len)};
}

// The bytes of a part whose transfer encoding changes nothing, where the parser left them in
// its memory stream (the message's own bytes): read in place, not copied. Else nothing.
std::optional<QByteArrayView> contentInPlace(GMimePart *part)
{
    GMimeDataWrapper *wrapper = g_mime_part_get_content(part);
    if (!wrapper)
        return std::nullopt;
    switch (g_mime_data_wrapper_get_encoding(wrapper)) {
    case GMIME_CONTENT_ENCODING_DEFAULT:
    case GMIME_CONTENT_ENCODING_7BIT:
    case GMIME_CONTENT_ENCODING_8BIT:
    case GMIME_CONTENT_ENCODING_BINARY:
        break;
    default:
        return std::nullopt;
    }
    GMimeStream *stream = g_mime_data_wrapper_get_stream(wrapper);
    if (!stream || !GMIME_IS_STREAM_MEM(stream) || g_mime_stream_reset(stream) != 0)
        return std::nullopt;
    const GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
    const gint64 start = g_mime_stream_tell(stream);
    const gint64 length = g_mime_stream_length(stream);
    if (!bytes || start < 0 || length < 0 || start + length > static_cast<gint64>(bytes->len))
        return std::nullopt;
    return QByteArrayView(reinterpret_cast<const char *>(bytes->data) + start, static_cast<qsizetype>(length));
}

QByteArray decodedContent(GMimePart *part)
{
    return streamBytes(decodedStream(part).get()).toByteArray();
}

// CR LF line ends become LF, in one pass over the text.
void dropCarriageReturns(QString &text)
{
    const qsizetype first = text.indexOf(QLatin1String("\r\n"));
    if (first < 0)
        return;
    QChar *data = text.data();
    const qsizetype size = text.size();
    qsizetype out = first;
    for (qsizetype in = first; in < size; ++in) {
        if (data[in] == u'\r' && in + 1 < size && data[in + 1] == u'\n')
            continue;
        data[out++] = data[in];
    }
    text.truncate(out);
}

QByteArray serialized(GMimeObject *object)
{
    const GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new());
    g_mime_object_write_to_stream(object, nullptr, stream.get());
    GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
    return QByteArray(reinterpret_cast<const char *>(bytes->data), static_cast<qsizetype>(bytes->len));
}

QString mimeTypeOf(GMimeObject *object)
{
    GMimeContentType *type = g_mime_object_get_content_type(object);
    if (!type)
        return QStringLiteral("application/octet-stream");
    const GString text(g_mime_content_type_get_mime_type(type));
    return fromUtf8(text.get()).toLower();
}

bool isAttachment(GMimeObject *object)
{
    GMimeContentDisposition *disposition = g_mime_object_get_content_disposition(object);
    return disposition && g_mime_content_disposition_is_attachment(disposition);
}

bool isInline(GMimeObject *object)
{
    GMimeContentDisposition *disposition = g_mime_object_get_content_disposition(object);
    return disposition && !g_mime_content_disposition_is_attachment(disposition);
}

// Walks the parts in order and sorts them into the text and the attachments.
class PartWalker {
public:
    PartWalker(ReadableMessage &into, const std::atomic<bool> *stop) : message(into), cancel(stop) {}

    void walk(GMimeObject *object, int depth)
    {
        if (!object || cancelled())
            return;
        if (depth > kMaxPartDepth) {
            message.truncatedNesting = true;
            return;
        }
        if (GMIME_IS_MULTIPART(object)) {
            GMimeMultipart *multipart = GMIME_MULTIPART(object);
            const int count = g_mime_multipart_get_count(multipart);
            if (mimeTypeOf(object) == QLatin1String("multipart/alternative") && !isAttachment(object)) {
                alternative(multipart, count, depth);
                return;
            }
            for (int i = 0; i < count; ++i)
                walk(g_mime_multipart_get_part(multipart, i), depth + 1);
            return;
        }
        if (GMIME_IS_MESSAGE_PART(object)) {
            // An enclosed message is an attachment of its own, saved as it is.
            GMimeMessage *enclosed = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
            QString name = fromUtf8(g_mime_object_get_content_disposition_parameter(object, "filename"));
            if (name.isEmpty() && enclosed)
                name = fromUtf8(g_mime_message_get_subject(enclosed)).simplified();
            if (name.isEmpty())
                name = QStringLiteral("message");
            if (!name.endsWith(QLatin1String(".eml"), Qt::CaseInsensitive))
                name += QStringLiteral(".eml");
            message.attachments.push_back(
                {name, QStringLiteral("message/rfc822"), isInline(object), enclosed ? serialized(GMIME_OBJECT(enclosed)) : QByteArray()});
            return;
        }
        if (GMIME_IS_PART(object))
            leaf(GMIME_PART(object));
    }

private:
    // Of the alternatives, the plain text a reader picks (the first), else HTML; the others are
    // other forms of the same text and not listed.
    void alternative(GMimeMultipart *multipart, int count, int depth)
    {
        GMimeObject *plain = nullptr;
        GMimeObject *html = nullptr;
        for (int i = 0; i < count; ++i) {
            GMimeObject *part = g_mime_multipart_get_part(multipart, i);
            const QString type = mimeTypeOf(part);
            if (!plain && type == QLatin1String("text/plain") && GMIME_IS_PART(part))
                plain = part;
            else if (!html && type == QLatin1String("text/html") && GMIME_IS_PART(part))
                html = part;
        }
        if (plain || html) {
            leaf(GMIME_PART(plain ? plain : html));
            return;
        }
        // No text among them (alternatives that are multiparts themselves): the first one.
        if (count > 0)
            walk(g_mime_multipart_get_part(multipart, 0), depth + 1);
    }

    void leaf(GMimePart *part)
    {
        GMimeObject *object = GMIME_OBJECT(part);
        const QString type = mimeTypeOf(object);
        const bool text = type == QLatin1String("text/plain") || type == QLatin1String("text/html");
        const QString fileName = fromUtf8(g_mime_part_get_filename(part));
        if (text && !isAttachment(object) && fileName.isEmpty()) {
            const QByteArray charset = g_mime_object_get_content_type_parameter(object, "charset");
            QString body;
            if (const auto inPlace = contentInPlace(part))
                body = bodyText(*inPlace, charset);
            else
                body = bodyText(streamBytes(decodedStream(part).get()), charset);
            const bool html = type == QLatin1String("text/html");
            if (html)
                body = htmlToText(body, cancel);
            else
                dropCarriageReturns(body);
            // The last line's line end ends it; it does not start another line.
            if (body.endsWith(QLatin1Char('\n')))
                body.chop(1);
            addText(body, html);
            return;
        }
        ++unnamed;
        QString name = fileName;
        if (name.isEmpty())
            name = QStringLiteral("part %1").arg(unnamed);
        message.attachments.push_back({name, type, isInline(object), decodedContent(part)});
    }

    void addText(const QString &body, bool html)
    {
        if (message.textSource == ReadableMessage::TextSource::None)
            message.textSource = html ? ReadableMessage::TextSource::Html : ReadableMessage::TextSource::Plain;
        else
            message.text += QStringLiteral("\n\n");
        message.text += body;
    }

    bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }

    ReadableMessage &message;
    const std::atomic<bool> *cancel;
    int unnamed = 0;
};

bool isValidUtf8(QByteArrayView bytes)
{
    return g_utf8_validate(bytes.data(), bytes.size(), nullptr);
}

// The source as a stream of GMime's without a copy: the stream reads the bytes in place and
// never frees them, and the array that points at them is let go without them.
class BorrowedStream {
public:
    explicit BorrowedStream(const QByteArray &source)
        : array(g_byte_array_new_take(reinterpret_cast<guint8 *>(const_cast<char *>(source.constData())),
                                      static_cast<gsize>(source.size()))),
          stream(g_mime_stream_mem_new_with_byte_array(array))
    {
        g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(stream), FALSE);
    }
    ~BorrowedStream()
    {
        g_object_unref(stream);
        g_byte_array_free(array, FALSE);
    }
    BorrowedStream(const BorrowedStream &) = delete;
    BorrowedStream &operator=(const BorrowedStream &) = delete;

    GMimeStream *get() const { return stream; }

private:
    GByteArray *array;
    GMimeStream *stream;
};

} // namespace

QString bodyText(QByteArrayView bytes, const QByteArray &charset)
{
    const std::string declared = charset.toStdString();
    if (!declared.empty() && QByteArray::fromStdString(canonicalCharset(declared)).toLower() == "iso-8859-1")
        return QString::fromLatin1(bytes);
    if (!declared.empty() && !isPassThroughCharset(declared)) {
        if (const auto converted = toUtf8(std::string(bytes.data(), static_cast<std::size_t>(bytes.size())), declared))
            return QString::fromUtf8(converted->data(), static_cast<qsizetype>(converted->size()));
    }
    return isValidUtf8(bytes) ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

namespace {

// The message GMime reads from `stream`; nullptr when it finds none.
GMimeMessage *parsedMessage(GMimeStream *stream)
{
    const GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream));
    g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
    GMimeParserOptions *options = g_mime_parser_options_new();
    g_mime_parser_options_set_rfc2047_compliance_mode(options, GMIME_RFC_COMPLIANCE_LOOSE);
    g_mime_parser_options_set_address_compliance_mode(options, GMIME_RFC_COMPLIANCE_LOOSE);
    // Header text in no declared charset: UTF-8 when it is valid, else Latin-1.
    const char *fallback[] = {"UTF-8", "ISO-8859-1", nullptr};
    g_mime_parser_options_set_fallback_charsets(options, fallback);
    GMimeMessage *parsed = g_mime_parser_construct_message(parser.get(), options);
    g_mime_parser_options_free(options);
    return parsed;
}

// The summary of the message's header: From, To, Cc, Subject and Date.
void readSummary(GMimeMessage *parsed, ReadableMessage &result)
{
    result.from = addresses(g_mime_message_get_from(parsed));
    result.to = addresses(g_mime_message_get_to(parsed));
    result.cc = addresses(g_mime_message_get_cc(parsed));
    result.subject = fromUtf8(g_mime_message_get_subject(parsed));
    if (GDateTime *date = g_mime_message_get_date(parsed)) {
        const qint64 seconds = g_date_time_to_unix(date);
        result.date = QDateTime::fromSecsSinceEpoch(seconds); // local time
    }
}

// Whether printable ASCII in this charset reads as the same characters: no charset, one that
// no converter knows (the text then reads as UTF-8 or Latin-1), UTF-8, US-ASCII, the ISO 8859
// family, the Windows code pages 1250 to 1258 and KOI8. Not so UTF-7, UTF-16 or HZ, say.
bool asciiReadsAsItself(const QByteArray &charset)
{
    const std::string declared = charset.toStdString();
    if (declared.empty() || isPassThroughCharset(declared))
        return true;
    const QByteArray name = QByteArray::fromStdString(canonicalCharset(declared)).toLower();
    if (name.startsWith("iso-8859-") || name.startsWith("koi8-") ||
        (name.startsWith("windows-125") && name.size() == 12))
        return true;
    return !toUtf8("text", declared).has_value();
}

} // namespace

ReadableMessage ReadableMessage::fromSource(const QByteArray &source, const std::atomic<bool> *cancel)
{
    initGMime();
    ReadableMessage result;
    // Declared first, so it goes last: the parsed parts read from it until they go.
    const BorrowedStream stream(source);
    GMimeMessage *parsed = parsedMessage(stream.get());
    if (!parsed) {
        result.text = bodyText(source, {});
        result.textSource = TextSource::Plain;
        return result;
    }
    const GObjectPtr<GMimeMessage> message(parsed);
    readSummary(parsed, result);
    PartWalker(result, cancel).walk(g_mime_message_get_mime_part(parsed), 0);
    return result;
}

std::optional<ReadableMessage> ReadableMessage::plainTextFromStart(const QByteArray &start, qsizetype bodyStart)
{
    initGMime();
    const BorrowedStream stream(start);
    GMimeMessage *parsed = parsedMessage(stream.get());
    if (!parsed)
        return std::nullopt;
    const GObjectPtr<GMimeMessage> message(parsed);
    GMimeObject *body = g_mime_message_get_mime_part(parsed);
    if (!body || !GMIME_IS_PART(body) || mimeTypeOf(body) != QLatin1String("text/plain") || isAttachment(body) ||
        !fromUtf8(g_mime_part_get_filename(GMIME_PART(body))).isEmpty() ||
        !asciiReadsAsItself(g_mime_object_get_content_type_parameter(body, "charset")))
        return std::nullopt;
    // The text is what follows the header to the end, sent as it is: it starts where the
    // caller says, and runs to the end of what was read.
    const std::optional<QByteArrayView> content = contentInPlace(GMIME_PART(body));
    if (!content || content->data() != start.constData() + bodyStart ||
        content->data() + content->size() != start.constData() + start.size())
        return std::nullopt;
    ReadableMessage result;
    readSummary(parsed, result);
    result.textSource = TextSource::Plain;
    return result;
}

} // namespace vellmo
