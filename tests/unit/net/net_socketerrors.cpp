// The texts shown after socket error codes.
#include "net/SocketErrors.h"
#include "TestClasses.h"

#include <QTest>

#include <cerrno>
#include <climits>

#include <netdb.h>

using namespace vellmo;

namespace {

// One row of the expected table: the code passed to socketErrorText and the exact text it must
// return.
struct KnownError {
    int code;
    const char *text;
};

// The whole table, in ascending order of code. 10013, 10061, 10065 and 11004 are the rows
// whose text is not the constant's name.
const KnownError kKnownErrors[] = {
    {10004, "WSAEINTR"},
    {10009, "WSAEBADF"},
    {10013, "WSEACCES"},
    {10014, "WSAEFAULT"},
    {10022, "WSAEINVAL"},
    {10024, "WSAEMFILE"},
    {10035, "WSAEWOULDBLOCK"},
    {10036, "WSAEINPROGRESS"},
    {10037, "WSAEALREADY"},
    {10038, "WSAENOTSOCK"},
    {10039, "WSAEDESTADDRREQ"},
    {10040, "WSAEMSGSIZE"},
    {10041, "WSAEPROTOTYPE"},
    {10042, "WSAENOPROTOOPT"},
    {10043, "WSAEPROTONOSUPPORT"},
    {10044, "WSAESOCKTNOSUPPORT"},
    {10045, "WSAEOPNOTSUPP"},
    {10046, "WSAEPFNOSUPPORT"},
    {10047, "WSAEAFNOSUPPORT"},
    {10048, "WSAEADDRINUSE"},
    {10049, "WSAEADDRNOTAVAIL"},
    {10050, "WSAENETDOWN"},
    {10051, "WSAENETUNREACH"},
    {10052, "WSAENETRESET"},
    {10053, "WSAECONNABORTED"},
    {10054, "WSAECONNRESET"},
    {10055, "WSAENOBUFS"},
    {10056, "WSAEISCONN"},
    {10057, "WSAENOTCONN"},
    {10058, "WSAESHUTDOWN"},
    {10059, "WSAETOOMANYREFS"},
    {10060, "WSAETIMEDOUT"},
    {10061, "Connection refused"},
    {10062, "WSAELOOP"},
    {10063, "WSAENAMETOOLONG"},
    {10064, "WSAEHOSTDOWN"},
    {10065, "Host unreachable"},
    {10091, "WSASYSNOTREADY"},
    {10092, "WSAVERNOTSUPPORTED"},
    {10093, "WSANOTINITIALISED"},
    {11001, "WSAHOST_NOT_FOUND"},
    {11002, "WSATRY_AGAIN"},
    {11003, "WSANO_RECOVERY"},
    {11004, "Address does not resolve"},
};

} // namespace

// Most checks are data-driven: a _data slot fills named rows, and its twin runs once per row,
// taking the values with QFETCH.
class TestSocketErrors : public QObject {
    Q_OBJECT
private slots:
    void knownCode_data();
    void knownCode();
    void unknownCode_data();
    void unknownCode();
    void noOtherCodeHasARow();
    void errorValueText();
    void linuxErrorsMapToWindowsSocketsCodes_data();
    void linuxErrorsMapToWindowsSocketsCodes();
    void lookupErrorsMapToWindowsSocketsCodes_data();
    void lookupErrorsMapToWindowsSocketsCodes();
};

void TestSocketErrors::knownCode_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("text");

    // Each table row becomes its own data row, named by code and text, so a failure points at the
    // exact code, e.g. "10061 Connection refused".
    for (const KnownError &row : kKnownErrors)
        QTest::addRow("%d %s", row.code, row.text) << row.code << QByteArray(row.text);
}

void TestSocketErrors::knownCode()
{
    QFETCH(int, code);
    QFETCH(QByteArray, text);

    // The std::string result is turned into a QByteArray so that QCOMPARE can print both sides on
    // a mismatch.
    QCOMPARE(QByteArray::fromStdString(socketErrorText(code)), text);
}

void TestSocketErrors::unknownCode_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("text");

    // Each fallback text is "Winsock - " followed by the signed decimal code; 10066 lies just past
    // 10065 yet has no row, so codes are matched exactly, not by range.
    QTest::newRow("gap-after-host-unreachable") << 10066 << QByteArray("Winsock - 10066");
    QTest::newRow("zero") << 0 << QByteArray("Winsock - 0");
    // Negative codes keep their minus sign, and a negated known code such as -10061 does not pick
    // up the text of 10061.
    QTest::newRow("minus-one-keeps-its-sign") << -1 << QByteArray("Winsock - -1");
    QTest::newRow("negated-known-code") << -10061 << QByteArray("Winsock - -10061");
    QTest::newRow("below-table") << 10003 << QByteArray("Winsock - 10003");
    QTest::newRow("between-rows") << 10005 << QByteArray("Winsock - 10005");
    QTest::newRow("before-sysnotready") << 10090 << QByteArray("Winsock - 10090");
    QTest::newRow("above-table") << 11005 << QByteArray("Winsock - 11005");
    // The extremes check that the number is written in full at both ends of int, e.g. INT_MIN
    // gives the eleven characters "-2147483648".
    QTest::newRow("largest") << INT_MAX << QByteArray("Winsock - 2147483647");
    QTest::newRow("smallest") << INT_MIN << QByteArray("Winsock - -2147483648");
}

void TestSocketErrors::unknownCode()
{
    QFETCH(int, code);
    QFETCH(QByteArray, text);

    QCOMPARE(QByteArray::fromStdString(socketErrorText(code)), text);
}

// Around the table, exactly its 44 codes have a text of their own.
void TestSocketErrors::noOtherCodeHasARow()
{
    QList<int> expected;
    for (const KnownError &row : kKnownErrors)
        expected << row.code;
    // Guards the table itself: a row added or dropped here without updating the count fails before
    // the scan runs.
    QCOMPARE(expected.size(), 44);

    QList<int> found;
    // Scans 3001 codes, 9000 through 12000, which brackets the lowest row 10004 and the highest
    // 11004 with room on both sides.
    for (int code = 9000; code <= 12000; ++code) {
        if (socketErrorText(code) != "Winsock - " + std::to_string(code))
            found << code;
    }
    // found is filled in ascending order and the table is ascending too, so equal lists mean the
    // same codes, none extra and none missing.
    QCOMPARE(found, expected);
}

void TestSocketErrors::errorValueText()
{
    // text() joins the code, a colon and a space, then the code's text; an unknown code such as
    // 20005 still gets the fallback after that prefix.
    QCOMPARE(SocketError{10061}.text(), std::string("10061: Connection refused"));
    QCOMPARE(SocketError{20005}.text(), std::string("20005: Winsock - 20005"));
}

void TestSocketErrors::linuxErrorsMapToWindowsSocketsCodes_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("code");
    QTest::newRow("refused") << ECONNREFUSED << 10061;
    QTest::newRow("host-unreachable") << EHOSTUNREACH << 10065;
    QTest::newRow("network-unreachable") << ENETUNREACH << 10051;
    QTest::newRow("timed-out") << ETIMEDOUT << 10060;
    QTest::newRow("reset") << ECONNRESET << 10054;
    QTest::newRow("aborted") << ECONNABORTED << 10053;
    // EPIPE shares 10054 with ECONNRESET, so a write on a broken connection reads the same as a
    // reset.
    QTest::newRow("broken-pipe") << EPIPE << 10054;
    QTest::newRow("access") << EACCES << 10013;
    QTest::newRow("too-many-files") << EMFILE << 10024;
    // An errno with no counterpart is offset by 20000, which keeps it outside the table and so
    // gives the fallback text, as 20005 does in errorValueText.
    QTest::newRow("no-counterpart") << EIO << 20000 + EIO;
}

void TestSocketErrors::linuxErrorsMapToWindowsSocketsCodes()
{
    QFETCH(int, error);
    QFETCH(int, code);
    QCOMPARE(socketErrorCode(error), code);
}

void TestSocketErrors::lookupErrorsMapToWindowsSocketsCodes_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("code");
    QTest::newRow("not-found") << EAI_NONAME << 11001;
    QTest::newRow("temporary") << EAI_AGAIN << 11002;
    QTest::newRow("failure") << EAI_FAIL << 11003;
    // Both "no data" and "no address of this family" end in 11004, the row whose text is "Address
    // does not resolve".
    QTest::newRow("no-address") << EAI_NODATA << 11004;
    QTest::newRow("no-address-of-family") << EAI_ADDRFAMILY << 11004;
    // A lookup out of memory maps to 10055, the same code as a socket that ran out of buffers.
    QTest::newRow("out-of-memory") << EAI_MEMORY << 10055;
}

void TestSocketErrors::lookupErrorsMapToWindowsSocketsCodes()
{
    QFETCH(int, result);
    QFETCH(int, code);
    // Only the first argument varies; the second is held at 0 for every row.
    QCOMPARE(lookupErrorCode(result, 0), code);
}

VELLMO_TEST_CLASS(TestSocketErrors);
#include "net_socketerrors.moc"
