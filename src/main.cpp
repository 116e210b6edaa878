// Vellmo: a desktop client for one POP3 mailbox.
#include "ui/AppIcon.h"
#include "ui/Application.h"
#include "ui/MainWindow.h"

int main(int argc, char *argv[])
{
    Application application(argc, argv);
    Application::setWindowIcon(vellmoIcon());

    MainWindow window;
    window.show();
    return Application::exec();
}
