// HTML made to be slow to turn into text: for each shape, the time htmlToText takes on about
// SIZE characters of it and on a quarter of them, against a floor (one plain pass that copies
// the text in lower case), and:
//   floor x: the conversion's time as a multiple of the floor's;
//   growth:  the full size's time over the quarter's. A conversion in proportion to the length
//            grows about 4 times (somewhat more when the quarter fits in the processor's caches
//            and the full size does not); one that reads the rest of the text again for each
//            piece of markup grows about 16 times.
// The exit status is 1 when a shape takes more than 100 times the floor (a conversion in
// proportion to the length takes some 20 times it at most; one that reads the rest again from
// each '&' of a million takes about 100000 times), or grows more than 12 times over 50 ms.
//
// usage: bench_html [SIZE]   (1000000 characters by default)
#include "mime/HtmlText.h"

#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

struct Shape {
    const char *name;
    std::function<QString(qsizetype)> make; ///< about that many characters of it
};

QString repeatedTo(const QString &piece, qsizetype size)
{
    return piece.repeated(std::max<qsizetype>(1, size / piece.size()));
}

const std::vector<Shape> &shapes()
{
    static const std::vector<Shape> all{
        {"ordinary newsletter",
         [](qsizetype n) {
             return repeatedTo(u"<p>Dear reader, <a href=\"https://e.org/?a=1&amp;b=2\">read more</a> &mdash; "
                               "<b>today</b> only.</p>\n<table><tr><td>one</td><td>two</td></tr></table>\n"_qs,
                               n);
         }},
        {"&", [](qsizetype n) { return QString(n, u'&'); }},
        {"a&b ", [](qsizetype n) { return repeatedTo(u"a&b "_qs, n); }},
        {"&# runs", [](qsizetype n) { return repeatedTo(u"&#"_qs, n); }},
        {"&amp without ;", [](qsizetype n) { return repeatedTo(u"&amp"_qs, n); }},
        {"<", [](qsizetype n) { return QString(n, u'<'); }},
        {"<!-- never closed", [](qsizetype n) { return u"a<!--"_qs + repeatedTo(u"<p>-- -> "_qs, n); }},
        {"<!-- starts", [](qsizetype n) { return repeatedTo(u"<!--"_qs, n); }},
        {"<script> never closed", [](qsizetype n) { return repeatedTo(u"<script>"_qs, n); }},
        {"</script without >", [](qsizetype n) { return u"<script>"_qs + repeatedTo(u"</script"_qs, n); }},
        {"one tag of attributes", [](qsizetype n) { return u"<img "_qs + repeatedTo(u"x='y' "_qs, n) + u"alt=z>"_qs; }},
        {"alt quote never closed", [](qsizetype n) { return u"<img alt=\""_qs + QString(n, u'&') + u">"_qs; }},
        {"links never closed", [](qsizetype n) { return repeatedTo(u"<a href=x>t"_qs, n); }},
        {"blanks", [](qsizetype n) { return repeatedTo(u" \n\t"_qs, n) + u"b"_qs; }},
        {"<br>", [](qsizetype n) { return repeatedTo(u"<br>"_qs, n); }},
        {"</p>", [](qsizetype n) { return repeatedTo(u"</p>"_qs, n); }},
    };
    return all;
}

// The shortest of three runs, in ms.
double bestMs(const std::function<void()> &run)
{
    double best = 0;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        run();
        const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
        if (i == 0 || ms < best)
            best = ms;
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    const long size = argc > 1 ? std::atol(argv[1]) : 1000000;
    if (size < 1000) {
        std::fprintf(stderr, "usage: %s [SIZE]   (at least 1000 characters)\n", argv[0]);
        return 2;
    }
    std::printf("htmlToText on about %ld characters of each shape (best of 3 runs)\n", size);
    std::printf("%-24s %10s %10s %9s %10s %8s\n", "shape", "quarter", "full", "floor", "floor x", "growth");
    int status = 0;
    qsizetype kept = 0; // what is made is used, so that no run is left out
    for (const Shape &shape : shapes()) {
        const QString quarter = shape.make(size / 4);
        const QString full = shape.make(size);
        const double quarterMs = bestMs([&] { kept += vellmo::htmlToText(quarter).size(); });
        const double fullMs = bestMs([&] { kept += vellmo::htmlToText(full).size(); });
        const double floorMs = bestMs([&] { kept += full.toLower().size(); });
        const double growth = fullMs / std::max(quarterMs, 0.001);
        const double floorTimes = fullMs / std::max(floorMs, 0.001);
        const bool slow = floorTimes > 100 || (growth > 12 && fullMs > 50);
        if (slow)
            status = 1;
        std::printf("%-24s %8.2f ms %7.2f ms %6.2f ms %10.1f %8.1f%s\n", shape.name, quarterMs, fullMs, floorMs,
                    floorTimes, growth, slow ? "  SLOWER THAN LINEAR" : "");
    }
    std::printf("(%lld characters of text made)\n", static_cast<long long>(kept));
    return status;
}
