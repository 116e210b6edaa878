// Vellmo: a desktop client for one POP3 mailbox.
#include "net/Tls.h"
#include "ui/AppIcon.h"
#include "ui/Application.h"
#include "ui/MainWindow.h"

#include <QCommandLineParser>

#include <cstdio>

int main(int argc, char *argv[])
{
    Application application(argc, argv);
    Application::setApplicationVersion(QStringLiteral("1.3"));
    Application::setWindowIcon(vellmoIcon());

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A desktop client for one POP3 mailbox."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption caFile(QStringLiteral("ca-file"),
                                    QStringLiteral("Also trust the certificate authorities in this PEM file."),
                                    QStringLiteral("file"));
    parser.addOption(caFile);
    parser.process(application);
    for (const QString &path : parser.values(caFile)) {
        if (vellmo::trustCertificateAuthorities(path) == 0) {
            std::fprintf(stderr, "vellmo: no certificates in %s\n", qPrintable(path));
            return 2;
        }
    }

    MainWindow window;
    window.show();
    return Application::exec();
}
