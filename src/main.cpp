// Vellmo: a desktop client for one POP3 mailbox.
#include "net/Tls.h"
#include "ui/main/Application.h"
#include "ui/main/MainWindow.h"
#include "ui/widgets/AppIcon.h"

#include <QCommandLineParser>

#include <cstdio>
#include <cstring>

namespace {

// Takes a value and may be given more than once; each file is loaded in order before the window
// opens.
const QCommandLineOption kCaFile(QStringLiteral("ca-file"),
                                 QStringLiteral("Also trust the certificate authorities in this PEM file."),
                                 QStringLiteral("file"));

// Both parsers use this, so the early terminal answer and the normal run know the same options.
void describeOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral("A desktop client for one POP3 mailbox."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(kCaFile);
}

// --help and --version answer on the terminal without a display, before any window is made.
void answerWithoutDisplay(int argc, char *argv[])
{
    bool asked = false;
    // Only whole arguments equal to one of these count.
    for (int i = 1; i < argc; ++i) {
        for (const char *option : {"-h", "-?", "--help", "--help-all", "-v", "--version"})
            asked = asked || std::strcmp(argv[i], option) == 0;
    }
    if (!asked)
        return;
    // A core application needs no display, unlike the GUI one made later.
    const QCoreApplication terminal(argc, argv);
    QCommandLineParser parser;
    describeOptions(parser);
    parser.parse(QCoreApplication::arguments());
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    // QCommandLineParser's showVersion and showHelp both print and exit, so this never returns.
    parser.showHelp();
}

} // namespace

int main(int argc, char *argv[])
{
    // Set before the early answer so that --version prints this name and version.
    Application::setApplicationName(QStringLiteral("Vellmo"));
    Application::setApplicationVersion(QStringLiteral(VELLMO_VERSION));
    answerWithoutDisplay(argc, argv);

    Application application(argc, argv);
    Application::setWindowIcon(vellmoIcon());
    // The desktop entry that windows belong to, for docks and task bars.
    Application::setDesktopFileName(QStringLiteral("org.vellmo.Vellmo"));

    QCommandLineParser parser;
    describeOptions(parser);
    // Unknown options end the program here, before any certificates are read.
    parser.process(application);
    for (const QString &path : parser.values(kCaFile)) {
        // Zero certificates found in a file stops the start with exit code 2.
        if (vellmo::trustCertificateAuthorities(path) == 0) {
            std::fprintf(stderr, "vellmo: no certificates in %s\n", qPrintable(path));
            return 2;
        }
    }

    MainWindow window;
    window.show();
    return Application::exec();
}
