// Messages built to weigh on the reader's Message tab: for each, the time the reading takes
// away from the window (parsed and decoded), then the time the window's thread spends showing
// it (the view filled, laid out and painted once), and the resident memory at the peak.
//   many attachments:  100,000 one-line attachments (about 11 MB)
//   many text parts:   100,000 text/plain parts
//   long subject:      a Subject of 10 MB, folded every 76 characters
//   many addresses:    a To of 100,000 addresses
// The exit status is 1 when showing one of them keeps the window's thread busy for more than
// 100 ms.
//
// usage: bench_reader [COUNT]   (100000 by default). Run with QT_QPA_PLATFORM=offscreen.
#include "BenchSupport.h"
#include "mime/ReadableMessage.h"
#include "textview/PlainTextLines.h"
#include "ui/reader/ReadableView.h"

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

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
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
