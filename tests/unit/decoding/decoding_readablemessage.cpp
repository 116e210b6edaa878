// A message made readable: the text picked from its parts, transfer encodings undone,
// charsets converted, HTML as text, attachments with their decoded bytes, and mail built to
// hurt (deep nesting, broken base64, unknown encodings, huge headers, lying charsets).
#include "mime/ReadableMessage.h"
#include "TestClasses.h"

#include <QTest>

#include <atomic>

using namespace vellmo;

namespace {

// A message of these header lines and this body, with CR LF line ends as a server sends it.
QByteArray Message(const QByteArray &headers, const QByteArray &body)
{
    // The "\n\n" puts the blank line between header and body. The replace then turns every line
    // end into CR LF, including those inside parts built by Part and Multipart.
    QByteArray message = headers + "\n\n" + body;
    message.replace("\n", "\r\n");
    return message;
}

// Line ends are left bare here, because Message converts the whole message once. Converting them
// here as well would turn each "\r\n" into "\r\r\n".
QByteArray Part(const QByteArray &headers, const QByteArray &body)
{
    return headers + "\n\n" + body;
}

// The body of a multipart with this boundary holding these parts.
QByteArray Multipart(const QByteArray &boundary, const QList<QByteArray> &parts)
{
    // Each part is preceded by a "--boundary" line and the body ends with "--boundary--". For
    // boundary "alt" and parts P1 and P2 this gives "--alt\nP1\n--alt\nP2\n--alt--\n".
    QByteArray body;
    for (const QByteArray &part : parts)
        body += "--" + boundary + "\n" + part + "\n";
    body += "--" + boundary + "--\n";
    return body;
}

QByteArray MultipartHeader(const QByteArray &subtype, const QByteArray &boundary)
{
    return "Content-Type: multipart/" + subtype + "; boundary=\"" + boundary + "\"";
}

// The trailing "\n" lets further header lines be appended directly, as the tests do with
// Content-Type.
const QByteArray kTop = "From: Alice <alice@example.org>\nTo: Bob <bob@example.org>\nSubject: Test\n"
                        "Date: Mon, 6 Jan 2025 09:15:00 +0100\nMIME-Version: 1.0\n";

// Bytes of every value 0..255, twice: what a binary attachment must come back as.
QByteArray AllBytes()
{
    // Two rounds of 0..255 give 512 bytes.
    QByteArray bytes;
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 256; ++i)
            bytes += static_cast<char>(i);
    return bytes;
}

} // namespace

// Each test builds raw message bytes and reads them through ReadableMessage::fromSource or
// plainTextFromStart. It then checks the fields the reader fills: text and textSource, from, to,
// cc, subject and date, the attachments, and truncatedNesting.
class TestReadableMessage : public QObject {
    Q_OBJECT

private slots:
    void text_data();
    void text();
    void summary();
    void summarySubject_data();
    void summarySubject();
    void attachmentsKeepTheirBytes();
    void alternativeListsNoOtherForms();
    void deepNestingStopsAndShowsTheRest();
    void hugeHeaderStillReads();
    void bodyTextRule_data();
    void bodyTextRule();
    void cancelledReadingStops();
    void plainTextFromStart_data();
    void plainTextFromStart();
};

void TestReadableMessage::text_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("expected");
    // The text source is stored as an int, and both sides are cast to int when compared.
    QTest::addColumn<int>("textSource");

    const int plain = int(ReadableMessage::TextSource::Plain);
    const int html = int(ReadableMessage::TextSource::Html);

    // The "=" before the line end is a soft break, so "eine " and "Zeile." join into one line,
    // while the plain line end before "Zweite" stays.
    QTest::newRow("quoted-printable-utf8")
        << Message(kTop + "Content-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: quoted-printable",
                   "st=C3=A4nger und S=C3=BC=C3=9Fes, eine =\nZeile.\nZweite Zeile")
        << u"stänger und Süßes, eine Zeile.\nZweite Zeile"_qs << plain;
    QTest::newRow("base64-latin1")
        << Message(kTop + "Content-Type: text/plain; charset=ISO-8859-1\nContent-Transfer-Encoding: base64",
                   QByteArray("Caf\xE9 cr\xE8me\nzwei").toBase64())
        << u"Café crème\nzwei"_qs << plain;
    QTest::newRow("shift_jis-8bit")
        << Message(kTop + "Content-Type: text/plain; charset=Shift_JIS\nContent-Transfer-Encoding: 8bit",
                   "\x93\xFA\x96\x7B\x8C\xEA")
        << u"日本語"_qs << plain;
    QTest::newRow("iso-2022-jp-7bit")
        << Message(kTop + "Content-Type: text/plain; charset=ISO-2022-JP\nContent-Transfer-Encoding: 7bit",
                   "\x1B$BF|K\\8l\x1B(B\nline two")
        << u"日本語\nline two"_qs << plain;
    QTest::newRow("koi8-r-base64")
        << Message(kTop + "Content-Type: text/plain; charset=koi8-r\nContent-Transfer-Encoding: base64",
                   QByteArray("\xF0\xD2\xC9\xD7\xC5\xD4").toBase64())
        << u"Привет"_qs << plain;
    // With neither MIME-Version nor Content-Type, the body is taken as plain text. A line starting
    // with ". " is kept as it is.
    QTest::newRow("no-mime-at-all") << Message("From: a@example.org\nSubject: old", "just text\n\n. and a dot")
                                    << u"just text\n\n. and a dot"_qs << plain;
    // Head, title, style, script, the comment and the image source are all dropped. The expected
    // text keeps &nbsp; as U+00A0 rather than a plain space, and decodes "&amp;" inside the link
    // address.
    QTest::newRow("html-only")
        << Message(kTop + "Content-Type: text/html; charset=UTF-8",
                   "<html><head><title>T</title><style>p { color: red }</style>"
                   "<script>alert('x')</script></head><body><p>Hello <b>there</b>,</p>"
                   "<p>see <a href=\"https://example.org/a?b=1&amp;c=2\">our page</a>.</p>"
                   "<ul><li>one</li><li>two &amp; three</li></ul><ol><li>first</li><li>second</li></ol>"
                   "<p>line<br>break &#8364; &#x263A; &nbsp;x</p><!-- hidden --><img src=\"http://tracker/\" alt=\"logo\"></body></html>")
        << u"Hello there,\n\nsee our page <https://example.org/a?b=1&c=2>.\n\n- one\n- two & three\n\n1. first\n2. second\n\nline\nbreak € ☺ \u00A0x\n\n[logo]"_qs
        << html;
    // From an alternative the plain form is picked, and the next row shows that the order of the
    // forms does not change this.
    QTest::newRow("alternative-picks-plain")
        << Message(kTop + MultipartHeader("alternative", "alt"),
                   Multipart("alt",
                             {Part("Content-Type: text/plain; charset=UTF-8", "the plain form"),
                              Part("Content-Type: text/html; charset=UTF-8", "<p>the <b>HTML</b> form</p>")}))
        << u"the plain form"_qs << plain;
    QTest::newRow("alternative-html-first-still-plain")
        << Message(kTop + MultipartHeader("alternative", "alt"),
                   Multipart("alt",
                             {Part("Content-Type: text/html; charset=UTF-8", "<p>HTML</p>"),
                              Part("Content-Type: text/plain; charset=UTF-8", "plain")}))
        << u"plain"_qs << plain;
    // The '!' and '*' characters, which are outside the base64 alphabet, are skipped, and the
    // remaining characters decode to the expected text.
    QTest::newRow("broken-base64-shows-what-decodes")
        << Message(kTop + "Content-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: base64",
                   "SGVsbG8g!!d29y*bGQh")
        << u"Hello world!"_qs << plain;
    // An unknown transfer encoding leaves the body undecoded, so "=41" is not read as
    // quoted-printable.
    QTest::newRow("unknown-transfer-encoding-left-as-is")
        << Message(kTop + "Content-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: x-made-up",
                   "=41 stays")
        << u"=41 stays"_qs << plain;
    // The expected text gives one U+FFFD for each of the two bytes the declared charset cannot
    // read.
    QTest::newRow("lying-charset")
        << Message(kTop + "Content-Type: text/plain; charset=ISO-2022-JP", "caf\xC3\xA9 ok")
        << u"caf\uFFFD\uFFFD ok"_qs << plain;
    // In this row and the next, the expected text shows the same word read from UTF-8 bytes and
    // from Latin-1 bytes under an unknown charset.
    QTest::newRow("unknown-charset-utf8-bytes")
        << Message(kTop + "Content-Type: text/plain; charset=x-unknown", "caf\xC3\xA9")
        << u"café"_qs << plain;
    QTest::newRow("unknown-charset-latin1-bytes")
        << Message(kTop + "Content-Type: text/plain; charset=x-unknown", "caf\xE9")
        << u"café"_qs << plain;
    // Text parts on either side of an attachment are joined with a blank line, and the attachment
    // adds nothing to the text.
    QTest::newRow("inline-texts-follow-each-other")
        << Message(kTop + MultipartHeader("mixed", "mix"),
                   Multipart("mix",
                             {Part("Content-Type: text/plain", "first"),
                              Part("Content-Type: application/octet-stream\nContent-Disposition: attachment; filename=a.bin", "xx"),
                              Part("Content-Type: text/plain", "second")}))
        << u"first\n\nsecond"_qs << plain;
    // With no text part at all, the text is empty and textSource is None.
    QTest::newRow("only-an-attachment")
        << Message(kTop + MultipartHeader("mixed", "mix"),
                   Multipart("mix",
                             {Part("Content-Type: application/pdf; name=x.pdf\nContent-Transfer-Encoding: base64", "JVBERi0=")}))
        << QString() << int(ReadableMessage::TextSource::None);
}

void TestReadableMessage::text()
{
    QFETCH(QByteArray, source);
    QFETCH(QString, expected);
    QFETCH(int, textSource);

    const ReadableMessage message = ReadableMessage::fromSource(source);
    QCOMPARE(message.text, expected);
    QCOMPARE(int(message.textSource), textSource);
}

// Encoded words are decoded in From, To and Subject. The blank between the two adjacent encoded
// words of the Subject is dropped, so any space in the result comes from inside a word.
void TestReadableMessage::summary()
{
    const QByteArray source =
        Message("From: =?UTF-8?B?SsO8cmdlbg==?= <juergen@example.org>\n"
                "To: Bob <bob@example.org>, =?ISO-8859-1?Q?Fran=E7ois?= <f@example.org>\n"
                "Cc: carol@example.org\n"
                "Subject: =?KOI8-R?B?8NLJ18XU?= =?KOI8-R?B?IMzJ09TP?=\n"
                "Date: Mon, 6 Jan 2025 09:15:00 +0100",
                "body");
    const ReadableMessage message = ReadableMessage::fromSource(source);
    QCOMPARE(message.from, u"Jürgen <juergen@example.org>"_qs);
    QCOMPARE(message.to, u"Bob <bob@example.org>, François <f@example.org>"_qs);
    QCOMPARE(message.cc, u"carol@example.org"_qs);
    QCOMPARE(message.subject, u"Привет листо"_qs);
    QVERIFY(message.date.isValid());
    // 09:15 at +0100 is 08:15 UTC.
    QCOMPARE(message.date.toUTC(), QDateTime(QDate(2025, 1, 6), QTime(8, 15), Qt::UTC));
    // Shown in the zone of the machine.
    QCOMPARE(message.date.timeSpec(), Qt::LocalTime);
}

// The subject of the summary as GMime decodes it, for the ways mailers write encoded words:
// long subjects split into words on folded lines, words in different charsets, and "=?" in
// plain text.
void TestReadableMessage::summarySubject_data()
{
    QTest::addColumn<QByteArray>("subject"); // the Subject field's value, folds as "\n "
    QTest::addColumn<QString>("shown");

    // Two adjacent encoded words split over a fold lose the fold and the blank between them, so
    // the halves join without a gap.
    QTest::newRow("split-base64-folded") << QByteArray("=?UTF-8?B?0J/RgNC4?=\n =?UTF-8?B?0LLQtdGC?=")
                                         << u"Привет"_qs;
    QTest::newRow("split-q-folded") << QByteArray("=?UTF-8?Q?=D0=9F=D1=80=D0=B8?=\n =?UTF-8?Q?=D0=B2=D0=B5=D1=82?=")
                                    << u"Привет"_qs;
    // In Q encoding '_' stands for a space, so the space between the halves comes from the
    // trailing '_' of the first word.
    QTest::newRow("folded-halves") << QByteArray("=?UTF-8?Q?first_half_?=\n =?UTF-8?Q?second_half?=")
                                   << u"first half second half"_qs;
    // A "=?" that starts no complete encoded word stays as plain text.
    QTest::newRow("marker-without-word") << QByteArray("Is 2+2 =? 4") << u"Is 2+2 =? 4"_qs;
    QTest::newRow("marker-at-end") << QByteArray("Price =?") << u"Price =?"_qs;
    // Each word is decoded with its own charset.
    QTest::newRow("charset-per-word") << QByteArray("=?UTF-8?Q?=E2=82=AC?= =?ISO-8859-1?Q?=A3?=") << u"€£"_qs;
    QTest::newRow("koi8-r-next-to-utf8") << QByteArray("=?KOI8-R?B?8NLJ18XU?= =?UTF-8?B?w6k=?=") << u"Приветé"_qs;
    // Text between words that is not just blanks is kept together with its blanks.
    QTest::newRow("text-between-words-kept") << QByteArray("=?UTF-8?Q?a?= - =?UTF-8?Q?b?=") << u"a - b"_qs;
    // A word with an unknown encoding letter is left as written, while the next word still
    // decodes.
    QTest::newRow("unknown-encoding") << QByteArray("Re: =?UTF-8?X?abc?= =?UTF-8?Q?ok?=")
                                      << u"Re: =?UTF-8?X?abc?= ok"_qs;
    // Raw UTF-8 bytes outside the encoded words are read as UTF-8.
    QTest::newRow("raw-utf8-around-word") << QByteArray("Gr\xC3\xBC\xC3\x9F" "e =?UTF-8?Q?=E2=82=AC?=")
                                          << u"Grüße €"_qs;
}

void TestReadableMessage::summarySubject()
{
    QFETCH(QByteArray, subject);
    QFETCH(QString, shown);

    const ReadableMessage message =
        ReadableMessage::fromSource(Message("From: a@example.org\nSubject: " + subject, "body"));
    QCOMPARE(message.subject, shown);
}

void TestReadableMessage::attachmentsKeepTheirBytes()
{
    const QByteArray binary = AllBytes();
    // The message holds a text part and four others: a base64 binary with a percent-escaped
    // filename* parameter, an inline image named only through Content-Type, a text part marked as
    // an attachment, and a whole inner message.
    const QByteArray source = Message(
        kTop + MultipartHeader("mixed", "mix"),
        Multipart("mix",
                  {Part("Content-Type: text/plain; charset=UTF-8", "see the files"),
                   Part("Content-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n"
                        "Content-Disposition: attachment; filename*=UTF-8''na%C3%AFve%20data.bin",
                        binary.toBase64()),
                   Part("Content-Type: image/png; name=\"dot.png\"\nContent-Disposition: inline\n"
                        "Content-Transfer-Encoding: base64",
                        "iVBORw0KGgo="),
                   Part("Content-Type: text/plain; charset=UTF-8\nContent-Disposition: attachment; filename=notes.txt\n"
                        "Content-Transfer-Encoding: quoted-printable",
                        "a=3Db"),
                   Part("Content-Type: message/rfc822", "From: x@example.org\nSubject: Inner one\n\ninner body")}));
    const ReadableMessage message = ReadableMessage::fromSource(source);
    // Only the first part gives text. The text part marked as an attachment is listed below with
    // its quoted-printable undone, not added to the text.
    QCOMPARE(message.text, u"see the files"_qs);
    QCOMPARE(message.attachments.size(), 4u);
    // Attachments keep the order of their parts, and the filename* value is given with its charset
    // and escapes decoded.
    QCOMPARE(message.attachments[0].name, u"naïve data.bin"_qs);
    QCOMPARE(message.attachments[0].mimeType, u"application/octet-stream"_qs);
    QCOMPARE(message.attachments[0].content, binary);
    QCOMPARE(message.attachments[0].inlinePart, false);
    QCOMPARE(message.attachments[1].name, u"dot.png"_qs);
    // Content-Disposition: inline sets inlinePart even for a part that is listed as an attachment.
    QCOMPARE(message.attachments[1].inlinePart, true);
    QCOMPARE(message.attachments[1].content, QByteArray::fromBase64("iVBORw0KGgo="));
    QCOMPARE(message.attachments[2].name, u"notes.txt"_qs);
    QCOMPARE(message.attachments[2].content, QByteArray("a=b"));
    // The inner message is named from its Subject plus ".eml", and its content keeps the inner
    // body.
    QCOMPARE(message.attachments[3].name, u"Inner one.eml"_qs);
    QCOMPARE(message.attachments[3].mimeType, u"message/rfc822"_qs);
    QVERIFY(message.attachments[3].content.contains("inner body"));
}

void TestReadableMessage::alternativeListsNoOtherForms()
{
    // The alternative is written as a part of the mixed message: its header line, a blank line,
    // then its own multipart body.
    const QByteArray source = Message(
        kTop + MultipartHeader("mixed", "outer"),
        Multipart("outer",
                  {MultipartHeader("alternative", "inner") + "\n\n" +
                       Multipart("inner",
                                 {Part("Content-Type: text/plain", "plain text"),
                                  Part("Content-Type: text/html", "<p>html text</p>")}),
                   Part("Content-Type: application/zip\nContent-Disposition: attachment; filename=a.zip", "PK")}));
    const ReadableMessage message = ReadableMessage::fromSource(source);
    QCOMPARE(message.text, u"plain text"_qs);
    // The HTML form of the alternative is not listed as an attachment, so the zip is the only one.
    QCOMPARE(message.attachments.size(), 1u);
    QCOMPARE(message.attachments[0].name, u"a.zip"_qs);
}

void TestReadableMessage::deepNestingStopsAndShowsTheRest()
{
    // 1,000 multiparts, each holding the next, with a text at the top.
    constexpr int depth = 1000;
    QByteArray inner = Part("Content-Type: text/plain", "deepest");
    // Building runs from the inside out. Each pass wraps the previous result in a multipart with
    // boundary "b<level>", so every boundary is distinct and b1 ends up outermost, around b2
    // through b1000 and then the text.
    for (int level = depth; level > 0; --level) {
        const QByteArray boundary = "b" + QByteArray::number(level);
        inner = MultipartHeader("mixed", boundary) + "\n\n" + Multipart(boundary, {inner});
    }
    const QByteArray source =
        Message(kTop + MultipartHeader("mixed", "top"),
                Multipart("top", {Part("Content-Type: text/plain", "on top"), inner}));
    const ReadableMessage message = ReadableMessage::fromSource(source);
    // Reading stops before the deepest text, yet the text beside the nesting is still shown, and
    // truncatedNesting reports the cut.
    QVERIFY(message.text.startsWith(u"on top"_qs));
    QVERIFY(!message.text.contains(u"deepest"_qs));
    QVERIFY(message.truncatedNesting);
}

void TestReadableMessage::hugeHeaderStillReads()
{
    // A header value of one MiB, with Content-Type after it, must not stop the reading of later
    // header lines or the body.
    const QByteArray huge(1024 * 1024, 'x');
    const QByteArray source = Message(kTop + "X-Huge: " + huge + "\nContent-Type: text/plain", "after the header");
    const ReadableMessage message = ReadableMessage::fromSource(source);
    QCOMPARE(message.text, u"after the header"_qs);
    QCOMPARE(message.subject, u"Test"_qs);
}

void TestReadableMessage::bodyTextRule_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QString>("expected");

    // The rows call bodyText directly. With no charset, UTF-8 and Latin-1 bytes both come out as
    // é. A declared utf-8 that the bytes do not fit is read like Latin-1, while a declared Latin-1
    // is kept even for bytes that would also read as UTF-8.
    QTest::newRow("none-utf8") << QByteArray("\xC3\xA9") << QByteArray() << u"é"_qs;
    QTest::newRow("none-latin1") << QByteArray("\xE9") << QByteArray() << u"é"_qs;
    QTest::newRow("utf8-declared-but-latin1") << QByteArray("\xE9") << QByteArray("utf-8") << u"é"_qs;
    QTest::newRow("latin1-declared-utf8-bytes") << QByteArray("\xC3\xA9") << QByteArray("iso-8859-1") << u"Ã©"_qs;
    QTest::newRow("windows-1252") << QByteArray("\x93q\x94") << QByteArray("windows-1252") << u"“q”"_qs;
    QTest::newRow("gb2312") << QByteArray("\xD6\xD0\xCE\xC4") << QByteArray("gb2312") << u"中文"_qs;
    QTest::newRow("big5") << QByteArray("\xA4\xA4\xA4\xE5") << QByteArray("big5") << u"中文"_qs;
    QTest::newRow("euc-jp") << QByteArray("\xC6\xFC\xCB\xDC") << QByteArray("euc-jp") << u"日本"_qs;
}

void TestReadableMessage::bodyTextRule()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, charset);
    QFETCH(QString, expected);
    QCOMPARE(bodyText(bytes, charset), expected);
}

// Once cancelled, the reading stops: the header may be read, the text is not.
void TestReadableMessage::cancelledReadingStops()
{
    // The body holds 100,000 ampersands inside one paragraph. With the flag false, all of them
    // come back as text.
    const QByteArray source = Message("Subject: s\nContent-Type: text/html", "<p>" + QByteArray(100000, '&') + "</p>");
    std::atomic<bool> cancel{false};
    QCOMPARE(ReadableMessage::fromSource(source, &cancel).text, QString(100000, u'&'));
    cancel = true;
    QVERIFY(ReadableMessage::fromSource(source, &cancel).text.isEmpty());
}

// A message whose text is its body line for line is known from its start (the header, the
// blank line and the body's first line); any other is read whole.
void TestReadableMessage::plainTextFromStart_data()
{
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<bool>("taken");
    // The rows taken are plain text with no transfer encoding or one that leaves bytes alone, in
    // any declared or unknown charset, inline or with a junk header line. Not taken are
    // quoted-printable, base64, utf-7, utf-16, HTML, attachments, parts with a file name,
    // multipart and non-text types.
    QTest::newRow("no-mime-at-all") << QByteArray("From: a@example.org\nSubject: old") << true;
    QTest::newRow("plain-no-charset") << kTop + "Content-Type: text/plain" << true;
    QTest::newRow("us-ascii-7bit") << kTop + "Content-Type: text/plain; charset=us-ascii\nContent-Transfer-Encoding: 7bit"
                                   << true;
    QTest::newRow("utf-8-8bit") << kTop + "Content-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: 8bit"
                                << true;
    QTest::newRow("iso-8859-15") << kTop + "Content-Type: text/plain; charset=iso-8859-15" << true;
    QTest::newRow("windows-1252") << kTop + "Content-Type: text/plain; charset=windows-1252" << true;
    QTest::newRow("koi8-r") << kTop + "Content-Type: text/plain; charset=koi8-r" << true;
    QTest::newRow("unknown-charset") << kTop + "Content-Type: text/plain; charset=x-unknown" << true;
    QTest::newRow("inline") << kTop + "Content-Type: text/plain\nContent-Disposition: inline" << true;
    QTest::newRow("junk-line-in-header") << kTop + "not a header line\nContent-Type: text/plain" << true;
    QTest::newRow("quoted-printable")
        << kTop + "Content-Type: text/plain\nContent-Transfer-Encoding: quoted-printable" << false;
    QTest::newRow("base64") << kTop + "Content-Type: text/plain\nContent-Transfer-Encoding: base64" << false;
    QTest::newRow("unknown-encoding-left-as-is")
        << kTop + "Content-Type: text/plain\nContent-Transfer-Encoding: x-made-up" << true;
    QTest::newRow("utf-7") << kTop + "Content-Type: text/plain; charset=utf-7" << false;
    QTest::newRow("utf-16") << kTop + "Content-Type: text/plain; charset=utf-16" << false;
    QTest::newRow("html") << kTop + "Content-Type: text/html" << false;
    QTest::newRow("attachment") << kTop + "Content-Type: text/plain\nContent-Disposition: attachment" << false;
    QTest::newRow("file-name") << kTop + "Content-Type: text/plain; name=notes.txt\nContent-Disposition: inline; filename=notes.txt"
                               << false;
    QTest::newRow("multipart") << kTop + MultipartHeader("mixed", "mix") << false;
    QTest::newRow("octet-stream") << kTop + "Content-Type: application/octet-stream" << false;
}

void TestReadableMessage::plainTextFromStart()
{
    QFETCH(QByteArray, headers);
    QFETCH(bool, taken);
    // The body holds a tab, a blank line and a line starting with ". ", all of which a
    // line-for-line read must keep unchanged.
    const QByteArray source = Message(headers, "first line\n\tsecond +AGE- ~{\n\n. last");
    // bodyStart is the first byte after the CR LF CR LF that ends the header.
    const qsizetype bodyStart = source.indexOf("\r\n\r\n") + 4;
    // start runs through the CR LF that ends the body's first line.
    const QByteArray start = source.left(source.indexOf("\r\n", bodyStart) + 2);
    const std::optional<ReadableMessage> message = ReadableMessage::plainTextFromStart(start, bodyStart);
    QCOMPARE(message.has_value(), taken);
    // The body must start where the caller says.
    QVERIFY(!ReadableMessage::plainTextFromStart(start, bodyStart - 2).has_value());
    if (!taken)
        return;
    // What reading the whole message gives: the summary, and the body line for line.
    const ReadableMessage whole = ReadableMessage::fromSource(source);
    QCOMPARE(whole.text, u"first line\n\tsecond +AGE- ~{\n\n. last"_qs);
    // A taken start returns an empty text with no attachments, while its textSource and its
    // summary fields match those of the whole read.
    QCOMPARE(message->text, QString());
    QCOMPARE(int(message->textSource), int(whole.textSource));
    QCOMPARE(message->from, whole.from);
    QCOMPARE(message->to, whole.to);
    QCOMPARE(message->subject, whole.subject);
    QCOMPARE(message->date, whole.date);
    QVERIFY(message->attachments.empty());
}

VELLMO_TEST_CLASS(TestReadableMessage);
#include "decoding_readablemessage.moc"
