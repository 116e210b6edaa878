// How the user name, password and server fields look: widths that follow the font (the server
// field holds "pop3s://pop.example.org:995" and its own hint whole) and that grow with the
// window up to three times the narrowest, and "*" for each character of the password,
// whatever the desktop's style uses.
#pragma once

class QLineEdit;

void setUpConnectionFields(QLineEdit *user, QLineEdit *password, QLineEdit *server);

// The narrowest the server field may be.
int minimumServerWidth(const QLineEdit *server);
