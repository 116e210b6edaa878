#include "ui/main/StatusLine.h"

#include "ui/widgets/FlashLed.h"

#include <QLabel>
#include <QProgressBar>

#include <algorithm>
#include <climits>

namespace {

// The time-out LED's colours, gray to white as the time-out nears.
const QColor kTimeoutRamp[] = {QColor(128, 128, 128), QColor(128, 128, 128), QColor(192, 192, 192),
                               QColor(255, 255, 255)};

} // namespace

StatusLine::StatusLine(QLabel *statusText, QProgressBar *progressBar, FlashLed *read, FlashLed *write,
                       FlashLed *timeout, QObject *parent)
    : QObject(parent), text(statusText), bar(progressBar), readLed(read), writeLed(write), timeoutLed(timeout)
{
    bar->hide();
    readLed->setOnColor(QColor(0, 255, 0));
    readLed->setOffColor(QColor(0, 128, 0));
    writeLed->setOnColor(QColor(255, 0, 0));
    writeLed->setOffColor(QColor(128, 0, 0));
    timeoutLed->setOnColor(QColor(0, 0, 0));
    timeoutLed->setOffColor(QColor(0, 0, 0));
}

void StatusLine::showStatus(const QString &status)
{
    text->setText(status);
}

void StatusLine::startProgress(qint64 newMaximum)
{
    maximum = newMaximum;
    // The bar counts in ints: a larger range is scaled down.
    scale = maximum > INT_MAX ? maximum / INT_MAX + 1 : 1;
    bar->setRange(0, std::max(1, static_cast<int>(maximum / scale)));
    bar->setValue(0);
    bar->show();
}

void StatusLine::setProgress(qint64 value)
{
    // A big message moves the bar once per line; the widget is told only when what it shows
    // (a thousandth of the range) changes.
    const int shown = static_cast<int>(value / scale);
    const int top = bar->maximum();
    const auto permille = [top](int v) { return std::int64_t{v} * 1000 / top; };
    if (shown == 0 || shown == top || permille(shown) != permille(bar->value()))
        bar->setValue(shown);
    // Deliberately the program's old hint: the percent sign first ("%45"). An empty range
    // (a message listed with size 0) counts as complete.
    const qint64 percent = maximum > 0 ? value * 100 / maximum : 100;
    const QString newHint = QLatin1Char('%') + QString::number(percent);
    if (newHint != hint) {
        hint = newHint;
        bar->setToolTip(hint);
    }
}

void StatusLine::hideProgress()
{
    bar->hide();
}

void StatusLine::flashRead()
{
    readLed->flash();
}

void StatusLine::flashWrite()
{
    writeLed->flash();
}

void StatusLine::flashTimeout(int level)
{
    timeoutLed->setOnColor(kTimeoutRamp[std::clamp(level, 0, 3)]);
    timeoutLed->flash();
}
