// HTML read as plain text: blocks as lines, lists, links with their address, references,
// preformatted text, and markup that hides or breaks (scripts, comments, unclosed tags).
#include "mime/HtmlText.h"
#include "TestClasses.h"

#include <QTest>

#include <atomic>

class TestHtmlText : public QObject {
    Q_OBJECT

private slots:
    void converted_data();
    void converted();
    void hostile_data();
    void hostile();
    void referenceLength_data();
    void referenceLength();
    void cancelledStopsAtOnce();
};

void TestHtmlText::converted_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");

    // Runs of spaces, tabs and line ends shrink to one space. Paragraphs and headings below end
    // with a blank line. Divs end with one line end. Each br gives its own line end, so the second
    // and third breaks in that row leave one empty line.
    QTest::newRow("blanks-collapse") << u"a  \n\t b"_qs << u"a b"_qs;
    QTest::newRow("paragraphs") << u"<p>one</p><p>two</p>"_qs << u"one\n\ntwo"_qs;
    QTest::newRow("divs-are-lines") << u"<div>one</div><div>two</div>"_qs << u"one\ntwo"_qs;
    QTest::newRow("breaks-each-count") << u"a<br>b<br/><br />c"_qs << u"a\nb\n\nc"_qs;
    QTest::newRow("heading") << u"<h1>Title</h1>text"_qs << u"Title\n\ntext"_qs;
    // Nesting adds no indent. Ordered items are numbered from 1 within their own list, and the
    // outer items keep their dash after the inner list ends.
    QTest::newRow("nested-lists") << u"<ul><li>a<ol><li>x</li><li>y</li></ol></li><li>b</li></ul>"_qs
                                  << u"- a\n1. x\n2. y\n- b"_qs;
    // The link text is followed by the address in angle brackets. The address is written once when
    // it equals the text. A mailto address loses its scheme, and a link to a '#' anchor gives only
    // its text.
    QTest::newRow("link-with-address") << u"<a href='http://e.org/'>site</a>"_qs << u"site <http://e.org/>"_qs;
    QTest::newRow("link-text-is-address") << u"<a href=\"http://e.org/\">http://e.org/</a>"_qs << u"http://e.org/"_qs;
    QTest::newRow("mailto") << u"<a href=\"mailto:a@e.org\">write</a>"_qs << u"write <a@e.org>"_qs;
    QTest::newRow("anchor-only") << u"<a href=\"#top\">up</a>"_qs << u"up"_qs;
    // Known named and numeric references are decoded, while an unknown name and a bare '&' stay as
    // written.
    QTest::newRow("references") << u"&lt;b&gt; &amp; &quot;q&quot; &#65;&#x42; &unknown; &"_qs
                                << u"<b> & \"q\" AB &unknown; &"_qs;
    // A numeric reference to zero, to a surrogate value or past the last code point each becomes
    // one U+FFFD.
    QTest::newRow("bad-number-reference") << u"&#0;&#xD800;&#99999999;"_qs << u"\uFFFD\uFFFD\uFFFD"_qs;
    // Inside pre, blanks and line ends are kept. Ending the pre block then puts a blank line
    // before 'd'.
    QTest::newRow("pre-keeps-blanks") << u"<pre>a  b\n  c</pre>d"_qs << u"a  b\n  c\n\nd"_qs;
    QTest::newRow("script-and-style-hidden")
        << u"a<script>document.write('x')</script>b<style>p{}</style>c"_qs << u"abc"_qs;
    // A script that never closes hides everything to the end of the input.
    QTest::newRow("script-never-closed") << u"a<script>evil()"_qs << u"a"_qs;
    QTest::newRow("comment-hidden") << u"a<!-- <p>no</p> -->b"_qs << u"ab"_qs;
    // A '<' that starts no tag stays as text.
    QTest::newRow("lone-less-than") << u"1 < 2"_qs << u"1 < 2"_qs;
    QTest::newRow("image-alt") << u"<img src=\"http://x/t.gif\" alt=\"Logo\">"_qs << u"[Logo]"_qs;
    QTest::newRow("image-without-alt-leaves-nothing") << u"a<img src=\"http://x/t.gif\">b"_qs << u"ab"_qs;
    // Cells of a row are joined by a space and rows by a line end.
    QTest::newRow("table-cells") << u"<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>"_qs
                                 << u"a b\nc"_qs;
    QTest::newRow("upper-case-tags") << u"<P>one<BR>two</P>"_qs << u"one\ntwo"_qs;
    QTest::newRow("empty") << QString() << QString();
}

// The call passes no cancel flag. The match must be exact, so one extra blank or line end fails
// the row.
void TestHtmlText::converted()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    QCOMPARE(vellmo::htmlToText(html), expected);
}

// Markup made to make a converter read the rest of the text again for each of its pieces; the
// text they give. (How long they take is measured in bench/, not here.)
void TestHtmlText::hostile_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");

    // Each row repeats a piece 20,000 times. The expected text shows what every piece turns into,
    // so one piece that is read wrongly fails the row.
    const qsizetype n = 20000;
    QTest::newRow("ampersands") << QString(n, u'&') << QString(n, u'&');
    // Only the last blank is dropped. For n = 2, "a&b a&b " gives "a&b a&b".
    QTest::newRow("query-strings") << u"a&b "_qs.repeated(n) << u"a&b "_qs.repeated(n).chopped(1);
    // Only the last '&' forms "&amp;". The n-1 ampersands before it stay as written and it adds
    // one, which makes n.
    QTest::newRow("ampersands-then-reference") << QString(n, u'&') + u"amp;"_qs << QString(n, u'&');
    QTest::newRow("number-starts") << u"&#"_qs.repeated(n) << u"&#"_qs.repeated(n);
    // Each "&amp" is followed by '&' rather than ';', so it stays literal. Only the last one,
    // which the ';' closes, becomes '&'. For n = 2, "&amp&amp;" gives "&amp&".
    QTest::newRow("unfinished-names") << u"&amp"_qs.repeated(n) + u";"_qs << u"&amp"_qs.repeated(n - 1) + u"&"_qs;
    QTest::newRow("less-thans") << QString(n, u'<') << QString(n, u'<');
    // With a '>' to end them, all the '<' signs are dropped together with it. Without one, as in
    // the row before, each stays.
    QTest::newRow("less-thans-then-greater") << u"a"_qs + QString(n, u'<') + u">b"_qs << u"ab"_qs;
    // Neither "--" nor "->" closes the comment, so everything after "a" is hidden.
    QTest::newRow("comment-never-closed") << u"a<!--"_qs + u"<p>-- -> "_qs.repeated(n) << u"a"_qs;
    QTest::newRow("comment-starts") << u"a"_qs + u"<!--"_qs.repeated(n) << u"a"_qs;
    QTest::newRow("scripts-never-closed") << u"a"_qs + u"<script>"_qs.repeated(n) << u"a"_qs;
    // "</script" without its '>' does not end the script.
    QTest::newRow("script-ends-without-greater") << u"a<script>x"_qs + u"</script"_qs.repeated(n) << u"a"_qs;
    QTest::newRow("one-long-tag") << u"<p "_qs + u"x='y' "_qs.repeated(n) + u">t"_qs << u"t"_qs;
    // An alt value whose quote never closes ends at the '>', and its ampersands are kept.
    QTest::newRow("alt-quote-never-closed")
        << u"<img alt=\""_qs + QString(n, u'&') + u">"_qs << u"["_qs + QString(n, u'&') + u"]"_qs;
    // An '=' with no name before it is skipped, and the alt after it is still read.
    QTest::newRow("attributes-without-values") << u"<img "_qs + u"= "_qs.repeated(n) + u"alt=x>"_qs << u"[x]"_qs;
    QTest::newRow("blanks") << u"a"_qs + u" \n\t"_qs.repeated(n) + u"b"_qs << u"a b"_qs;
    // Repeated block ends still leave a single blank line, while each br below gives its own line
    // end.
    QTest::newRow("block-ends") << u"a"_qs + u"</p>"_qs.repeated(n) + u"b"_qs << u"a\n\nb"_qs;
    QTest::newRow("breaks") << u"<br>"_qs.repeated(n) + u"b"_qs << QString(n, u'\n') + u"b"_qs;
    // A link that never closes shows its text but not its address.
    QTest::newRow("links-never-closed") << u"<a href=x>t"_qs.repeated(n) << u"t"_qs.repeated(n);
}

void TestHtmlText::hostile()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    QCOMPARE(vellmo::htmlToText(html), expected);
}

// A reference is read up to 31 characters between its '&' and its ';', and no further.
void TestHtmlText::referenceLength_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");

    // Between '&' and ';' this holds '#', 28 zeros and "65", which is 31 characters, so it is read
    // as 'A'.
    const QString longest = u"&#"_qs + QString(28, u'0') + u"65;"_qs;
    QTest::newRow("longest-read") << longest << u"A"_qs;
    // One more zero makes 32 characters, so the whole reference is left as written.
    QTest::newRow("one-more-left-as-written") << u"&#0"_qs + longest.sliced(2) << u"&#0"_qs + longest.sliced(2);
    // Reading starts again at the last '&', so the ampersands before it stay and the reference
    // still decodes.
    QTest::newRow("after-ampersands") << u"&&&"_qs + longest << u"&&&A"_qs;
    // A name with no ';' before the input ends stays as written.
    QTest::newRow("at-the-end") << u"x&lt"_qs << u"x&lt"_qs;
}

void TestHtmlText::referenceLength()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    QCOMPARE(vellmo::htmlToText(html), expected);
}

void TestHtmlText::cancelledStopsAtOnce()
{
    const QString html = u"<p>one</p><p>two &amp; three</p>"_qs;
    std::atomic<bool> cancel{false};
    // With the flag false the full text comes back. Once the flag is set before the call, the
    // result is empty rather than a partial text.
    QCOMPARE(vellmo::htmlToText(html, &cancel), u"one\n\ntwo & three"_qs);
    cancel = true;
    QCOMPARE(vellmo::htmlToText(html, &cancel), QString());
}

VELLMO_TEST_CLASS(TestHtmlText);
#include "decoding_html.moc"
