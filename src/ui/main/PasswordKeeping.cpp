#include "ui/main/PasswordKeeping.h"

#include "secrets/SecretStore.h"
#include "settings/IniFile.h"
#include "text/DisplayText.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

using vellmo::SecretStore;

namespace {

// The keyring's key of what a load of these settings fills in.
QString keyFor(const std::string &user, const std::string &server)
{
    return SecretStore::passwordKey(QString::fromStdString(user), QString::fromStdString(server));
}

} // namespace

PasswordKeeping::PasswordKeeping(QLineEdit *password, QCheckBox *box, QGridLayout *fields, int row, int column,
                                 int columns, QObject *parent)
    : QObject(parent), passwordEdit(password), saveBox(box), store(new SecretStore(this))
{
    storageLabel = new QLabel(password->parentWidget());
    storageLabel->setObjectName(QStringLiteral("passwordStorageLabel"));
    storageLabel->setTextFormat(Qt::PlainText);
    storageLabel->setAccessibleName(QStringLiteral("Password storage"));
    // The label never widens the window: a narrow one cuts its end off.
    storageLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    fields->addWidget(storageLabel, row, column, 1, columns, Qt::AlignLeft | Qt::AlignVCenter);
    connect(passwordEdit, &QLineEdit::textEdited, this, [this] { typed = true; });
    connect(store, &SecretStore::availabilityKnown, this, [this] {
        showStorage();
        emit answered();
    });
    showStorage();
    store->probe();
}

void PasswordKeeping::showStorage()
{
    QString text = QStringLiteral("Looking for the system keyring");
    if (const std::optional<bool> available = store->available()) {
        text = *available ? QStringLiteral("Kept in the system keyring")
                          : QStringLiteral("Kept in Vellmo.ini (scrambled): no keyring answered");
    }
    storageLabel->setText(text);
    // Whole, where a narrow window cuts the label off.
    storageLabel->setToolTip(text);
    storageLabel->setAccessibleDescription(text);
    if (store->available().value_or(false))
        saveBox->setAccessibleDescription(QStringLiteral("Remember the password (kept in the system keyring)"));
}

void PasswordKeeping::load(const vellmo::Settings &loaded)
{
    loadedKey.clear();
    if (!loaded.savePassword)
        return;
    loadedKey = keyFor(loaded.user, loaded.server);
    if (!loaded.password.empty())
        return;
    reading = true;
    store->read(loadedKey, [this](SecretStore::Outcome outcome, const QByteArray &secret) {
        reading = false;
        if (outcome == SecretStore::Outcome::Done && !typed && passwordEdit->text().isEmpty())
            passwordEdit->setText(displayText(secret.toStdString()));
        emit answered();
    });
}

void PasswordKeeping::waitFor(const std::function<bool()> &done)
{
    QEventLoop loop;
    connect(this, &PasswordKeeping::answered, &loop, &QEventLoop::quit);
    while (!done())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void PasswordKeeping::removeEntry(const QString &key)
{
    bool removed = false;
    store->remove(key, [this, &removed](SecretStore::Outcome) {
        removed = true;
        emit answered();
    });
    waitFor([&removed] { return removed; });
}

void PasswordKeeping::save(vellmo::IniFile &file, vellmo::Settings settings)
{
    // A password still on its way from the keyring fills the box first.
    waitFor([this] { return !reading; });
    settings.password = fieldBytes(passwordEdit->text());
    const bool keep = settings.savePassword && !settings.password.empty();
    // Nothing to keep and nothing kept before: the keyring has no part in this save.
    if (keep || !loadedKey.isEmpty()) {
        waitFor([this] { return store->available().has_value(); });
        if (*store->available())
            keepInKeyring(file, settings, keep);
    }
    vellmo::saveSettings(file, settings);
}

void PasswordKeeping::keepInKeyring(const vellmo::IniFile &file, vellmo::Settings &settings, bool keep)
{
    // The entry is named by what the next load reads: a value whose box is off stays in the
    // file as it was.
    const vellmo::Settings kept = vellmo::loadSettings(file);
    const QString key = keyFor(settings.saveUser ? settings.user : kept.user,
                               settings.saveServer ? settings.server : kept.server);
    if (keep) {
        bool written = false;
        store->write(key, QByteArray::fromStdString(settings.password),
                     [this, &written, &settings](SecretStore::Outcome outcome) {
                         written = true;
                         // Kept in the keyring, the file keeps none; else it keeps it scrambled.
                         if (outcome == SecretStore::Outcome::Done)
                             settings.password.clear();
                         emit answered();
                     });
        waitFor([&written] { return written; });
    } else {
        removeEntry(key);
    }
    if (!loadedKey.isEmpty() && loadedKey != key)
        removeEntry(loadedKey);
    loadedKey = settings.savePassword ? key : QString();
}
