#include "WindowDriver.h"

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QtTest>

namespace vellmo::test {

WindowDriver::WindowDriver(vellmo::SocketLayer *sockets, const QByteArray &ini, const QString &iniPath)
{
    path = iniPath.isEmpty() ? dir.filePath(QStringLiteral("Vellmo.ini")) : iniPath;
    if (!ini.isEmpty()) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(ini) != ini.size())
            qFatal("cannot write the settings file");
    }
    form = std::make_unique<TFormMain>(sockets, path.toStdString());
    form->show();
    QApplication::setActiveWindow(form.get());
    QCoreApplication::processEvents();
    scope = std::make_unique<QObject>();
}

WindowDriver::~WindowDriver()
{
    scope.reset();
    form.reset();
}

void WindowDriver::Fill(const QString &user, const QString &pass, const QString &server)
{
    Edit("EditUser")->setText(user);
    Edit("EditPass")->setText(pass);
    Edit("EditServer")->setText(server);
}

void WindowDriver::Fill(const std::string &user, const std::string &pass, const std::string &server)
{
    Fill(QString::fromStdString(user), QString::fromStdString(pass), QString::fromStdString(server));
}

void WindowDriver::Click(const char *button)
{
    QTest::mouseClick(Button(button), Qt::LeftButton);
}

void WindowDriver::Enter(const char *edit)
{
    QTest::keyClick(Edit(edit), Qt::Key_Return);
}

void WindowDriver::ClickRow(int row, Qt::KeyboardModifiers modifiers)
{
    QTreeWidgetItem *item = List()->topLevelItem(row);
    QVERIFY2(item, qPrintable(QStringLiteral("no row %1").arg(row)));
    List()->scrollToItem(item);
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, modifiers, List()->visualItemRect(item).center());
}

void WindowDriver::SelectRows(const QList<int> &rows)
{
    for (qsizetype i = 0; i < rows.size(); ++i)
        ClickRow(rows[i], i == 0 ? Qt::KeyboardModifiers{} : Qt::ControlModifier);
}

QList<int> WindowDriver::SelectedRows() const
{
    QList<int> rows;
    for (int i = 0; i < List()->topLevelItemCount(); ++i) {
        if (List()->topLevelItem(i)->isSelected())
            rows << i;
    }
    return rows;
}

QStringList WindowDriver::Column(int column) const
{
    QStringList texts;
    for (int i = 0; i < List()->topLevelItemCount(); ++i)
        texts << List()->topLevelItem(i)->text(column);
    return texts;
}

void WindowDriver::Answer(const std::function<void(QDialog *)> &act, int tries)
{
    QTimer::singleShot(0, scope.get(), [this, act, tries] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            if (tries > 0)
                Answer(act, tries - 1);
            return;
        }
        dialog_.seen = true;
        dialog_.className = QString::fromLatin1(dialog->metaObject()->className());
        dialog_.title = dialog->windowTitle();
        if (auto *box = qobject_cast<QMessageBox *>(dialog))
            dialog_.text = box->text();
        act(dialog);
    });
}

void WindowDriver::AnswerButton(QMessageBox::StandardButton button)
{
    Answer([button](QDialog *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        if (box && box->button(button))
            box->button(button)->click();
        else
            dialog->reject();
    });
}

} // namespace vellmo::test
