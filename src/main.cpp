// Vellmo: a desktop client for one POP3 mailbox.
#include "ui/Application.h"
#include "ui/FormMain.h"

int main(int argc, char *argv[])
{
    TApplication application(argc, argv);
    TApplication::setWindowIcon(VellmoIcon());

    TFormMain formMain;
    formMain.show();
    return TApplication::exec();
}
