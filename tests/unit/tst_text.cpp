/*
 * Checks that GetToken returns the second space-separated token of a POP3 status reply.
 */
#include "decode/Text.h"

#include <QtTest>

using namespace vellmo;

class TestText : public QObject {
    Q_OBJECT
private slots:
    void smoke() { QCOMPARE(GetToken("+OK 2 320", 2, ' '), std::string("2")); }
};

QTEST_APPLESS_MAIN(TestText)
#include "tst_text.moc"
