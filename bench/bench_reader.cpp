// Messages built to weigh on the reader's Message tab. First a plain message of 20 MB
// (400,000 lines of about 50 bytes, as bench/retrieve's), handed to a reader window in
// arrivals as a retrieval hands it over: the time until the Message tab shows it once the
// last line is in, and the resident memory at the peak from the window's first line to then,
// as a multiple of the message's size, also above what the process held before. Then, for
// each of the others, the time the reading takes away from the window (parsed and decoded),
// the time the window's thread spends showing it (the view filled, laid out and painted
// once), and the resident memory at the peak:
//   many attachments:  100,000 one-line attachments (about 11 MB)
//   many text parts:   100,000 text/plain parts
//   long subject:      a Subject of 10 MB, folded every 76 characters
//   many addresses:    a To of 100,000 addresses
// The exit status is 1 when showing one of them keeps the window's thread busy for more than
// 100 ms.
//
// usage: bench_reader [COUNT [LINES]]   (100000 and 400000 by default). Run with
// QT_QPA_PLATFORM=offscreen.
#include "BenchSupport.h"
#include "mime/ReadableMessage.h"
#include "textview/PlainTextLines.h"
#include "textview/PlainTextView.h"
#include "ui/reader/ReadableView.h"
#include "ui/reader/ReaderWindow.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

struct Shape {
    const char *name;
    std::function<QByteArray(int)> make;
};

QByteArray withHeader(const QByteArray &header, const QByteArray &body)
{
    QByteArray source = "From: bench@example.org\r\n" + header + "\r\nMIME-Version: 1.0\r\n\r\n" + body;
    return source;
}

QByteArray multipart(int count, const QByteArray &partHeader)
{
    QByteArray body = "--b\r\nContent-Type: text/plain\r\n\r\nThe text.\r\n";
    for (int i = 0; i < count; ++i)
        body += "--b\r\n" + QByteArray(partHeader).replace("%1", QByteArray::number(i)) + "\r\n\r\nx" +
                QByteArray::number(i) + "\r\n";
    return withHeader("Subject: parts\r\nContent-Type: multipart/mixed; boundary=\"b\"", body + "--b--\r\n");
}

const std::vector<Shape> &shapes()
{
    static const std::vector<Shape> all{
        {"many attachments",
         [](int n) {
             return multipart(n, "Content-Type: application/octet-stream\r\n"
                                 "Content-Disposition: attachment; filename=\"file%1.bin\"");
         }},
        {"many text parts", [](int n) { return multipart(n, "Content-Type: text/plain"); }},
        {"long subject",
         [](int n) {
             QByteArray subject = "Subject: ";
             for (int i = 0; i < n; ++i)
                 subject += QByteArray(75, 'a' + i % 26) + "\r\n ";
             return withHeader(subject + "end", "body\r\n");
         }},
        {"many addresses",
         [](int n) {
             QByteArray to = "Subject: many\r\nTo: ";
             for (int i = 0; i < n; ++i)
                 to += "user" + QByteArray::number(i) + "@example.org,\r\n ";
             return withHeader(to + "last@example.org", "body\r\n");
         }},
    };
    return all;
}

// Line `i` of the plain message's body, as bench/retrieve's message has it.
QByteArray bodyLine(int i)
{
    const QByteArray number = QByteArray::number(i).rightJustified(8, '0');
    if (i % 1000 == 0)
        return ".dotted line " + number + " of the benchmark message";
    if (i % 100 == 0)
        return "    indented line " + number + " of the benchmark message";
    return "Line " + number + " of the benchmark message, plain text.";
}

// A plain message of `count` body lines into a reader window, in arrivals of about 64 KB;
// returns false when its Message tab never shows it.
bool plainMessage(int count)
{
    ReaderWindow reader(1, nullptr);
    reader.resize(800, 600);
    reader.show();
    QCoreApplication::processEvents();
    const long before = bench::residentKb();
    const bool reset = bench::resetPeakResident();
    reader.setReceiving(true);
    const QByteArrayList header{"From: Bench <bench@example.org>", "To: you@example.org", "Subject: big",
                                "Date: Tue, 06 Jan 2004 12:30:15 +0200", ""};
    qint64 size = 0;
    QByteArray arrival;
    QList<qsizetype> ends;
    const auto add = [&](const QByteArray &line) {
        arrival += line;
        ends.append(arrival.size());
        size += line.size() + 2;
        if (arrival.size() >= 65536) {
            reader.appendLines(arrival, ends);
            arrival.resize(0);
            ends.resize(0);
            QCoreApplication::processEvents();
        }
    };
    for (const QByteArray &line : header)
        add(line);
    for (int i = 1; i <= count; ++i)
        add(bodyLine(i));
    reader.appendLines(arrival, ends);
    arrival = QByteArray();
    ends = {};
    QElapsedTimer timer;
    timer.start();
    reader.setReceiving(false);
    if (!bench::waitFor([&] { return reader.isRead(); }, 600000))
        return false;
    QCoreApplication::processEvents();
    const double readMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    const long peak = bench::peakResidentKb();
    const double sizeKb = static_cast<double>(size) / 1024.0;
    std::printf("plain message: %.1f MB, %lld lines on the Message tab %.0f ms after the last line\n",
                static_cast<double>(size) / 1e6,
                static_cast<long long>(reader.readableView()->textView()->lineCount()), readMs);
    std::printf("  peak %.1f MB (%.1f times the message%s), %.1f MB above the %.1f MB before (%.1f times)\n\n",
                static_cast<double>(peak) / 1024.0, static_cast<double>(peak) / sizeKb,
                reset ? "" : "; the peak could not be reset", static_cast<double>(peak - before) / 1024.0,
                static_cast<double>(before) / 1024.0, static_cast<double>(peak - before) / sizeKb);
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    if (!plainMessage(argc > 2 ? std::atoi(argv[2]) : 400000)) {
        std::fprintf(stderr, "the Message tab never showed the plain message\n");
        return 1;
    }
    std::printf("%-18s %10s %10s %12s %10s\n", "shape", "size MB", "read ms", "window ms", "peak MB");
    bool slow = false;
    for (const Shape &shape : shapes()) {
        const QByteArray source = shape.make(count);
        QElapsedTimer timer;
        timer.start();
        vellmo::ReadableMessage message = vellmo::ReadableMessage::fromSource(source);
        PlainTextLines lines;
        lines.append(message.text);
        message.text = QString();
        const double readMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;

        ReadableView view;
        view.resize(800, 600);
        view.show();
        QCoreApplication::processEvents();
        timer.restart();
        view.setMessage(std::move(message), std::move(lines));
        view.repaint();
        QCoreApplication::processEvents();
        const double windowMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        slow = slow || windowMs > 100;
        std::printf("%-18s %10.1f %10.0f %12.1f %10.0f\n", shape.name, static_cast<double>(source.size()) / 1e6, readMs,
                    windowMs, static_cast<double>(bench::peakResidentKb()) / 1024.0);
        std::fflush(stdout);
    }
    return slow ? 1 : 0;
}
