// The application object: a failure that escapes an event handler is shown in an error box
// titled "Vellmo" with its message, and the program goes on.
#pragma once

#include <QApplication>

class Application : public QApplication {
    Q_OBJECT

public:
    Application(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};
