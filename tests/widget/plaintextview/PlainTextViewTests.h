// What the text view's tests share: a shown view and a short text to fill it with.
#pragma once

#include "textview/PlainTextView.h"

#include <QTest>

#include <memory>

namespace vellmo::test::textview {

// A shown view of 400 x 300 with these lines.
inline std::unique_ptr<PlainTextView> shownView(const QStringList &lines = {})
{
    auto view = std::make_unique<PlainTextView>();
    view->resize(400, 300);
    if (!lines.isEmpty())
        view->appendLines(lines.join(QLatin1Char('\n')));
    view->show();
    return view;
}

inline const QStringList kPoem = {"first line", "second", "", "fourth and last"};

} // namespace vellmo::test::textview
