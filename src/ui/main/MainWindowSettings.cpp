// The main window's part of the settings file: the fields and choices it shows, read when the
// window opens and written when it closes.
#include "ui/main/MainWindow.h"

#include "ui_MainWindow.h"

#include "text/DisplayText.h"
#include "ui/main/ListControls.h"
#include "ui/main/MailboxMenu.h"
#include "ui/main/PasswordKeeping.h"
#include "ui/main/ReaderLauncher.h"
#include "ui/main/SignInControls.h"
#include "ui/main/WindowGeometry.h"

#include <QAction>

#include <algorithm>

namespace {

// The "Security" box's choices in their order (that of vellmo::Security), as the settings
// file names them.
const QStringList kSecurityNames{QStringLiteral("automatic"), QStringLiteral("tls"), QStringLiteral("stls"),
                                 QStringLiteral("none")};

} // namespace

void MainWindow::loadSettings()
{
    const vellmo::IniFile file(settingsPath);
    const vellmo::Settings settings = vellmo::loadSettings(file);
    ui->saveUserBox->setChecked(settings.saveUser);
    ui->userEdit->setText(displayText(settings.user));
    ui->savePasswordBox->setChecked(settings.savePassword);
    ui->passwordEdit->setText(displayText(settings.password));
    passwords->load(settings);
    ui->saveServerBox->setChecked(settings.saveServer);
    ui->serverEdit->setText(displayText(settings.server));
    ui->headersBox->setChecked(settings.getHeaders);
    pop3.setHeadersWanted(settings.getHeaders);
    ui->gridAction->setChecked(settings.gridLines);
    listControls->setGridLines(settings.gridLines);
    ui->securityBox->setCurrentIndex(
        static_cast<int>(std::max<qsizetype>(0, kSecurityNames.indexOf(QString::fromStdString(settings.security)))));
    signIn->setMethod(settings.signIn == "oauth2" ? vellmo::SignInMethod::OAuth2 : vellmo::SignInMethod::Password);
    const vellmo::WindowSettings window = vellmo::loadWindowSettings(file);
    windowLayout->restore(window);
    readers->restore(window.wrapLines, window.sourceView);
    previewAtStart = window.previewPane;
    mailboxMenu->previewAction()->setChecked(window.previewPane);
}

void MainWindow::saveSettings()
{
    vellmo::Settings settings;
    settings.saveUser = ui->saveUserBox->isChecked();
    settings.user = fieldBytes(ui->userEdit->text());
    settings.savePassword = ui->savePasswordBox->isChecked();
    settings.saveServer = ui->saveServerBox->isChecked();
    settings.server = fieldBytes(ui->serverEdit->text());
    settings.getHeaders = ui->headersBox->isChecked();
    settings.gridLines = ui->gridAction->isChecked();
    settings.security = kSecurityNames.value(ui->securityBox->currentIndex(), kSecurityNames.first()).toStdString();
    settings.signIn = signIn->method() == vellmo::SignInMethod::OAuth2 ? "oauth2" : "password";
    vellmo::IniFile file(settingsPath);
    passwords->save(file, settings);
    // Section "window" once there is something to keep: a file of the first start's layout
    // stays as it always was.
    const bool previewShown = mailboxMenu->previewAction()->isChecked();
    if (vellmo::hasWindowSettings(file) || windowLayout->changedSinceStart() || readers->changedSinceStart()
        || previewShown != previewAtStart) {
        vellmo::WindowSettings window = windowLayout->current();
        window.wrapLines = readers->wrapLines();
        window.sourceView = readers->showSource();
        window.previewPane = previewShown;
        vellmo::saveWindowSettings(file, window);
    }
}
