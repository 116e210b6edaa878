/*
 * Wraps event delivery so that a std::exception escaping a handler shows an error box over the
 * active window, with its text on one line, and notify returns false.
 */
#include "ui/main/Application.h"

#include "text/DisplayText.h"
#include "ui/widgets/ErrorBox.h"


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
        showErrorBox(activeWindow(), oneLineText(displayText(e.what())));
    }
    return false;
}
