#include "WindowDriver.h"

#include "ui/main/GridDelegate.h"
#include "ui/widgets/FlashLed.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QTimer>
#include <QTest>

#include <algorithm>

namespace vellmo::test {

WindowDriver::WindowDriver(vellmo::Transport *transport, const QByteArray &ini, const QString &iniPath)
{
    path = iniPath.isEmpty() ? dir.filePath(QStringLiteral("Vellmo.ini")) : iniPath;
    if (!ini.isEmpty()) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(ini) != ini.size())
            qFatal("cannot write the settings file");
    }
    form = std::make_unique<MainWindow>(transport, path.toStdString());
    // Without settings of its own, the window speaks plain POP3 with no questions, so that a
    // test sees the conversation it scripts; tests of the protection choose it themselves.
    if (ini.isEmpty())
        get<QComboBox>("securityBox")->setCurrentIndex(static_cast<int>(vellmo::Security::None));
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

QList<ReaderWindow *> WindowDriver::readers() const
{
    return form->findChildren<ReaderWindow *>(QString(), Qt::FindDirectChildrenOnly);
}

void WindowDriver::fill(const QString &user, const QString &pass, const QString &server)
{
    edit("userEdit")->setText(user);
    edit("passwordEdit")->setText(pass);
    edit("serverEdit")->setText(server);
}

void WindowDriver::fill(const std::string &user, const std::string &pass, const std::string &server)
{
    fill(QString::fromStdString(user), QString::fromStdString(pass), QString::fromStdString(server));
}

void WindowDriver::click(const char *name)
{
    QTest::mouseClick(button(name), Qt::LeftButton);
}

void WindowDriver::enter(const char *name)
{
    QTest::keyClick(edit(name), Qt::Key_Return);
}

void WindowDriver::clickRow(int row, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex index = list()->model()->index(row, 0);
    QVERIFY2(index.isValid(), qPrintable(QStringLiteral("no row %1").arg(row)));
    list()->scrollTo(index);
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, modifiers, list()->visualRect(index).center());
}

void WindowDriver::selectRows(const QList<int> &rows)
{
    for (qsizetype i = 0; i < rows.size(); ++i)
        clickRow(rows[i], i == 0 ? Qt::KeyboardModifiers{} : Qt::ControlModifier);
}

QList<int> WindowDriver::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &index : list()->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

QStringList WindowDriver::column(int column) const
{
    QStringList texts;
    const QAbstractItemModel *model = list()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, column).data().toString();
    return texts;
}

QAction *WindowDriver::action(const char *name) const
{
    return get<QAction>(name);
}

FlashLed *WindowDriver::led(const char *name) const
{
    return get<FlashLed>(name);
}

QProgressBar *WindowDriver::progress() const
{
    return get<QProgressBar>("progressBar");
}

GridDelegate *WindowDriver::grid() const
{
    return qobject_cast<GridDelegate *>(list()->itemDelegate());
}

void WindowDriver::clickHeader(const QString &caption)
{
    QHeaderView *header = list()->header();
    int column = -1;
    for (int i = 0; i < header->count(); ++i) {
        if (list()->model()->headerData(i, Qt::Horizontal).toString() == caption)
            column = i;
    }
    QVERIFY2(column >= 0, qPrintable(caption));
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
}

void WindowDriver::doubleClickRow(int row)
{
    const QModelIndex index = list()->model()->index(row, 0);
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, list()->visualRect(index).center());
}

void WindowDriver::answer(const std::function<void(QDialog *)> &act, int tries, int intervalMs)
{
    QTimer::singleShot(intervalMs, scope.get(), [this, act, tries, intervalMs] {
        auto *shown = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!shown) {
            if (tries > 0)
                answer(act, tries - 1, intervalMs);
            return;
        }
        seenDialog.seen = true;
        seenDialog.className = QString::fromLatin1(shown->metaObject()->className());
        seenDialog.title = shown->windowTitle();
        if (auto *box = qobject_cast<QMessageBox *>(shown)) {
            seenDialog.text = box->text();
            seenDialog.informativeText = box->informativeText();
            seenDialog.plainText = box->textFormat() == Qt::PlainText;
            for (const QLabel *label : box->findChildren<QLabel *>()) {
                if (!label->text().isEmpty() && label->textFormat() != Qt::PlainText)
                    seenDialog.plainText = false;
            }
        }
        act(shown);
    });
}

void WindowDriver::answerButton(QMessageBox::StandardButton which, int waitMs)
{
    constexpr int kPollMs = 20;
    answer(
        [which](QDialog *shown) {
            auto *box = qobject_cast<QMessageBox *>(shown);
            if (box && box->button(which))
                box->button(which)->click();
            else
                shown->reject();
        },
        waitMs > 0 ? waitMs / kPollMs : 50, waitMs > 0 ? kPollMs : 0);
}

bool busyCursor()
{
    return QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor;
}

QString accessibleName(QWidget *widget)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Name) : QStringLiteral("<not accessible>");
}

QString otherFontFamily(const QFont &font)
{
    QString other;
    for (const QString &family : QFontDatabase::families()) {
        if (family != QFontInfo(font).family() && !QFontDatabase::isPrivateFamily(family))
            other = family;
    }
    return other;
}

} // namespace vellmo::test
