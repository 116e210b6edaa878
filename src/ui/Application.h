// The application object: a failure that escapes an event handler is shown in an error box
// titled "Vellmo" with its message, and the program goes on.
#pragma once

#include <QApplication>

class TApplication : public QApplication {
    Q_OBJECT

public:
    TApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};
