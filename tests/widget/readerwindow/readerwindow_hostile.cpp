// Messages that pretend, in the reader's Message tab: every text of the author's (the
// summary, the text, the attachment list) shows by the list's visible-text rule, so that no
// character starts a line, hides text or reorders it, while Arabic and Hebrew still read right
// to left; and header fields of megabytes are shortened before a label lays them out.
#include "mime/ReadableMessage.h"
#include "TestClasses.h"
#include "textview/PlainTextView.h"
#include "ui/reader/ReadableView.h"

#include <QLabel>
#include <QTest>
#include <QTreeView>

namespace {

// A message of these header lines and this body, CR LF ended.
QByteArray HostileSource(const QByteArray &headers, const QByteArray &body)
{
    QByteArray source = headers + "\nMIME-Version: 1.0\n\n" + body;
    source.replace("\n", "\r\n");
    return source;
}

QLabel *SummaryValue(ReadableView &view, const char *name)
{
    return view.findChild<QLabel *>(QLatin1String(name));
}

QByteArray Utf8(const QString &text)
{
    return text.toUtf8();
}

} // namespace

class TestReaderHostileText : public QObject {
    Q_OBJECT

private slots:
    // Where a message puts its trick, and what the view shows there.
    void authorTextIsVisible_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QString>("where"); ///< a summary label's name, "text" or "attachment"
        QTest::addColumn<QString>("shown");

        QTest::newRow("override-in-display-name")
            << HostileSource(Utf8(u"From: \"Bank \u202Egro.elpmaxe@eciovni\" <x@evil.example>"_qs), "hi\n")
            << "fromValue" << u"\"Bank \uFFFDgro.elpmaxe@eciovni\" <x@evil.example>"_qs;
        QTest::newRow("line-breaks-in-subject")
            << HostileSource("Subject: =?UTF-8?Q?Invoice=0AFrom:_ceo@yourcompany.example=0ADate:_today?=", "hi\n")
            << "subjectValue" << u"Invoice^JFrom: ceo@yourcompany.example^JDate: today"_qs;
        QTest::newRow("right-to-left-subject-kept")
            << HostileSource(Utf8(u"Subject: \u0645\u0631\u062D\u0628\u0627 \u05E9\u05DC\u05D5\u05DD"_qs), "hi\n")
            << "subjectValue" << u"\u0645\u0631\u062D\u0628\u0627 \u05E9\u05DC\u05D5\u05DD"_qs;
        QTest::newRow("references-in-html")
            << HostileSource("Content-Type: text/html; charset=UTF-8",
                             "<p>pay&#x202E;txt.exe &#1;&#27;[2J &#x5D0;&#x5D1;</p>\n")
            << "text" << u"pay\uFFFDtxt.exe ^A^[[2J \u05D0\u05D1"_qs;
        QTest::newRow("override-in-attachment-name")
            << HostileSource("Content-Type: multipart/mixed; boundary=\"b\"",
                             Utf8(u"--b\nContent-Type: text/plain\n\nsee attached\n"
                                  "--b\nContent-Type: application/octet-stream\n"
                                  "Content-Disposition: attachment; filename=\"invoice\u202Egpj.exe\"\n\nMZ\n--b--\n"_qs))
            << "attachment" << u"invoice\uFFFDgpj.exe"_qs;
    }

    void authorTextIsVisible()
    {
        QFETCH(QByteArray, source);
        QFETCH(QString, where);
        QFETCH(QString, shown);

        ReadableView view;
        view.setMessage(vellmo::ReadableMessage::fromSource(source));
        if (where == QLatin1String("text")) {
            QCOMPARE(view.textView()->toPlainText().trimmed(), shown);
        } else if (where == QLatin1String("attachment")) {
            QCOMPARE(view.attachmentList()->model()->rowCount(), 1);
            QCOMPARE(view.attachmentList()->model()->index(0, 0).data().toString(), shown);
        } else {
            QLabel *label = SummaryValue(view, qPrintable(where));
            QVERIFY(label);
            QCOMPARE(label->text(), shown);
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
    }

    // A header field of megabytes is shortened before the label lays it out; the Source tab
    // has it whole, as the tooltip says. A field that fits shows whole, without a tooltip.
    void longFieldsAreShortened_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("shortened");

        QByteArray manyAddresses = "To: ";
        for (int i = 0; i < 100000; ++i)
            manyAddresses += "user" + QByteArray::number(i) + "@example.org, ";
        manyAddresses += "last@example.org";
        QTest::newRow("subject-of-a-megabyte") << "Subject: " + QByteArray(1 << 20, 'x') << "subjectValue" << true;
        QTest::newRow("folded-subject") << "Subject: " + QByteArray(2000, 'y').replace(100, 1, "\n ") << "subjectValue"
                                        << true;
        QTest::newRow("hundred-thousand-addresses") << manyAddresses << "toValue" << true;
        QTest::newRow("subject-that-fits") << "Subject: " + QByteArray(ReadableView::MaxSummaryChars, 'z')
                                           << "subjectValue" << false;
    }

    void longFieldsAreShortened()
    {
        QFETCH(QByteArray, header);
        QFETCH(QString, label);
        QFETCH(bool, shortened);

        ReadableView view;
        view.setMessage(vellmo::ReadableMessage::fromSource(HostileSource(header, "hi\n")));
        QLabel *value = SummaryValue(view, qPrintable(label));
        QVERIFY(value);
        QVERIFY(value->text().size() <= ReadableView::MaxSummaryChars);
        QCOMPARE(value->text().endsWith(QChar(0x2026)), shortened);
        QCOMPARE(value->toolTip().isEmpty(), !shortened);
        if (!shortened)
            QCOMPARE(value->text().size(), ReadableView::MaxSummaryChars);
    }

    // A field of control characters grows when made visible ("^A" for each): whether it was
    // shortened is told by the field's own length, not by what is shown.
    void longFieldOfControlsIsShortened()
    {
        const QByteArray controls = "Subject: =?UTF-8?Q?" + QByteArray("=01").repeated(1500) + "?=";
        ReadableView view;
        view.setMessage(vellmo::ReadableMessage::fromSource(HostileSource(controls, "hi\n")));
        QLabel *value = SummaryValue(view, "subjectValue");
        QVERIFY(value->text().startsWith(u"^A^A"_qs));
        QVERIFY(value->text().endsWith(QChar(0x2026)));
        QVERIFY(!value->toolTip().isEmpty());
    }
};

VELLMO_TEST_CLASS(TestReaderHostileText);
#include "readerwindow_hostile.moc"
