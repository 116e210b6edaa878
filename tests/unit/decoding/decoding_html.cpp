// HTML read as plain text: blocks as lines, lists, links with their address, references,
// preformatted text, and markup that hides or breaks (scripts, comments, unclosed tags).
#include "mime/HtmlText.h"
#include "TestClasses.h"

#include <QTest>

class TestHtmlText : public QObject {
    Q_OBJECT

private slots:
    void converted_data();
    void converted();
};

void TestHtmlText::converted_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");

    QTest::newRow("blanks-collapse") << u"a  \n\t b"_qs << u"a b"_qs;
    QTest::newRow("paragraphs") << u"<p>one</p><p>two</p>"_qs << u"one\n\ntwo"_qs;
    QTest::newRow("divs-are-lines") << u"<div>one</div><div>two</div>"_qs << u"one\ntwo"_qs;
    QTest::newRow("breaks-each-count") << u"a<br>b<br/><br />c"_qs << u"a\nb\n\nc"_qs;
    QTest::newRow("heading") << u"<h1>Title</h1>text"_qs << u"Title\n\ntext"_qs;
    QTest::newRow("nested-lists") << u"<ul><li>a<ol><li>x</li><li>y</li></ol></li><li>b</li></ul>"_qs
                                  << u"- a\n1. x\n2. y\n- b"_qs;
    QTest::newRow("link-with-address") << u"<a href='http://e.org/'>site</a>"_qs << u"site <http://e.org/>"_qs;
    QTest::newRow("link-text-is-address") << u"<a href=\"http://e.org/\">http://e.org/</a>"_qs << u"http://e.org/"_qs;
    QTest::newRow("mailto") << u"<a href=\"mailto:a@e.org\">write</a>"_qs << u"write <a@e.org>"_qs;
    QTest::newRow("anchor-only") << u"<a href=\"#top\">up</a>"_qs << u"up"_qs;
    QTest::newRow("references") << u"&lt;b&gt; &amp; &quot;q&quot; &#65;&#x42; &unknown; &"_qs
                                << u"<b> & \"q\" AB &unknown; &"_qs;
    QTest::newRow("bad-number-reference") << u"&#0;&#xD800;&#99999999;"_qs << u"\uFFFD\uFFFD\uFFFD"_qs;
    QTest::newRow("pre-keeps-blanks") << u"<pre>a  b\n  c</pre>d"_qs << u"a  b\n  c\n\nd"_qs;
    QTest::newRow("script-and-style-hidden")
        << u"a<script>document.write('x')</script>b<style>p{}</style>c"_qs << u"abc"_qs;
    QTest::newRow("script-never-closed") << u"a<script>evil()"_qs << u"a"_qs;
    QTest::newRow("comment-hidden") << u"a<!-- <p>no</p> -->b"_qs << u"ab"_qs;
    QTest::newRow("lone-less-than") << u"1 < 2"_qs << u"1 < 2"_qs;
    QTest::newRow("image-alt") << u"<img src=\"http://x/t.gif\" alt=\"Logo\">"_qs << u"[Logo]"_qs;
    QTest::newRow("image-without-alt-leaves-nothing") << u"a<img src=\"http://x/t.gif\">b"_qs << u"ab"_qs;
    QTest::newRow("table-cells") << u"<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>"_qs
                                 << u"a b\nc"_qs;
    QTest::newRow("upper-case-tags") << u"<P>one<BR>two</P>"_qs << u"one\ntwo"_qs;
    QTest::newRow("empty") << QString() << QString();
}

void TestHtmlText::converted()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    QCOMPARE(vellmo::htmlToText(html), expected);
}

VELLMO_TEST_CLASS(TestHtmlText);
#include "decoding_html.moc"
