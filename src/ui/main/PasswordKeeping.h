// Where the main window keeps the password it is asked to remember: in the system keyring
// when one answers, under SecretStore::passwordKey(user, server), with the file's "password"
// left empty; else scrambled in Vellmo.ini, as always. A file written with the password in it
// still loads, and the next save with a keyring moves the password into the keyring. At the
// start the password is read from the keyring when the file has none; the Password box fills
// when the answer comes, unless the user has typed meanwhile. A save removes the entry when
// the box is empty or "save password" is off. A label beside the Password box says where the
// password is kept.
#pragma once

#include "settings/Settings.h"

#include <QObject>
#include <QString>

#include <functional>
#include <string>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;

namespace vellmo {
class IniFile;
class SecretStore;
} // namespace vellmo

class PasswordKeeping : public QObject {
    Q_OBJECT

public:
    // The label goes into `fields` beside the password box, spanning `columns` columns.
    PasswordKeeping(QLineEdit *password, QCheckBox *saveBox, QGridLayout *fields, int row, int column, int columns,
                    QObject *parent);

    // The settings just loaded into the window: asks the keyring for the password when the
    // file keeps none but says to remember it.
    void load(const vellmo::Settings &loaded);
    // Saves the settings (section "settings" of the file) with the password where it belongs.
    // The password is the box's. When the keyring has a part in it, it waits for the keyring's
    // answers, the window's events going on but not the user's input. Fails as
    // vellmo::saveSettings does.
    void save(vellmo::IniFile &file, vellmo::Settings settings);

    QLabel *label() const { return storageLabel; }

signals:
    // An answer from the keyring came.
    void answered();

private:
    void showStorage();
    // Runs the window's events until `done` holds.
    void waitFor(const std::function<bool()> &done);
    // With a keyring: writes the password to it (and takes it out of `settings` once it is
    // there) when `keep`, else removes its entry.
    void keepInKeyring(const vellmo::IniFile &file, vellmo::Settings &settings, bool keep);
    // Removes the entry and waits for the answer.
    void removeEntry(const QString &key);

    QLineEdit *passwordEdit;
    QCheckBox *saveBox;
    QLabel *storageLabel;
    vellmo::SecretStore *store;
    // The key read at the start; empty when the file did not say to remember the password.
    QString loadedKey;
    bool reading = false;
    bool typed = false;
};
