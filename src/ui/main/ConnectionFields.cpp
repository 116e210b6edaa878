#include "ui/main/ConnectionFields.h"

#include <QLineEdit>
#include <QProxyStyle>
#include <QStyle>

#include <algorithm>

namespace {

// The application's style, but with "*" as the password character.
class PasswordStarStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// The narrowest the user name and password fields may be: 19 average characters.
int minimumFieldWidth(const QLineEdit *edit)
{
    return std::max(113, edit->fontMetrics().averageCharWidth() * 19);
}

// What a line edit needs besides its text: its frame, the margins inside it (two pixels on
// either side in QLineEdit, plus any text margins) and the cursor.
int lineEditMargins(const QLineEdit *edit)
{
    const int frame = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
    const QMargins text = edit->textMargins();
    return 2 * frame + 2 * 2 + text.left() + text.right() + 2;
}

} // namespace

int minimumServerWidth(const QLineEdit *server)
{
    int text = 0;
    for (const QString &shown : {QStringLiteral("pop3s://pop.example.org:995"), server->placeholderText()})
        text = std::max(text, server->fontMetrics().horizontalAdvance(shown));
    return std::max(minimumFieldWidth(server), text + lineEditMargins(server));
}

void setUpConnectionFields(QLineEdit *user, QLineEdit *password, QLineEdit *server)
{
    auto *passwordStyle = new PasswordStarStyle;
    passwordStyle->setParent(password);
    password->setStyle(passwordStyle);

    for (QLineEdit *edit : {user, password}) {
        edit->setMinimumWidth(minimumFieldWidth(edit));
        edit->setMaximumWidth(minimumFieldWidth(edit) * 3);
    }
    server->setMinimumWidth(minimumServerWidth(server));
    server->setMaximumWidth(minimumServerWidth(server) * 3);
}
