#include "ui/Application.h"

#include "ui/DisplayText.h"

#include <QMessageBox>

#include <exception>

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Vellmo"));
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Vellmo"), oneLineText(displayText(e.what())),
                        QMessageBox::Ok, activeWindow());
        // The text may carry a server's words: never rich text, never a link.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
    return false;
}
