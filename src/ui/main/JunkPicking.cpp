#include "ui/main/JunkPicking.h"

#include "rules/JunkPicker.h"
#include "rules/RulesFile.h"
#include "rules/SavedFile.h"
#include "session/Pop3Session.h"
#include "ui/main/MessageListModel.h"
#include "ui/rules/RuleEditor.h"
#include "ui/rules/RulesDialog.h"
#include "ui/widgets/ErrorBox.h"

#include <QDate>
#include <QItemSelection>
#include <QTreeView>

#include <algorithm>
#include <unordered_map>

JunkPicking::JunkPicking(QTreeView *listView, MessageListModel &listModel, vellmo::Pop3Session &pop3,
                         std::string settingsFile, QWidget *parentWindow)
    : QObject(parentWindow), view(listView), model(listModel), session(pop3), settingsPath(std::move(settingsFile)),
      window(parentWindow)
{
    loadFiles();
    keepFields();
    fieldsChanged = false; // no headers were fetched before
    const vellmo::MessageList &list = session.messageList();
    connect(&list, &vellmo::MessageList::uniqueIdsChanged, this, [this] { unnoted = true; });
    connect(&list, &vellmo::MessageList::aboutToBeReset, this, [this] { model.setJunkNotes({}); });
    connect(&session, &vellmo::Pop3Session::stateChanged, this, [this] {
        // A Select Junk that waited for headers ends with the connection.
        if (!session.isConnected())
            waitingForHeaders = false;
        if (unnoted && !session.isBusy())
            noteListing();
    });
    connect(&session, &vellmo::Pop3Session::headersFetched, this, [this] {
        fieldsChanged = false;
        // At the next turn: the run's own last word (the count) comes after this signal.
        if (std::exchange(waitingForHeaders, false))
            QMetaObject::invokeMethod(this, &JunkPicking::pickNow, Qt::QueuedConnection);
    });
}

void JunkPicking::loadFiles()
{
    const vellmo::RulesFileContent content = vellmo::loadRules(vellmo::rulesPath(settingsPath));
    junkRules = content.rules;
    // Said once the window is up, not while it is being made.
    if (!content.problems.isEmpty())
        QMetaObject::invokeMethod(
            this,
            [this, text = QStringLiteral("Some junk rules could not be read and were left out:\n")
                          + content.problems.join(QLatin1Char('\n'))] { showErrorBox(window, text); },
            Qt::QueuedConnection);
}

void JunkPicking::keepFields()
{
    std::vector<std::string> fields = vellmo::JunkPicker(junkRules).keptFields();
    // Headers already fetched lack a field the rules now read: they are fetched again.
    if (std::any_of(fields.begin(), fields.end(), [this](const std::string &name) {
            return std::find(keptFields.begin(), keptFields.end(), name) == keptFields.end();
        }))
        fieldsChanged = true;
    keptFields = fields;
    session.setKeptFields(std::move(fields));
}

std::string JunkPicking::account() const
{
    return session.accountKey();
}

void JunkPicking::noteListing()
{
    const vellmo::Mailbox &mailbox = session.mailbox();
    std::vector<std::string> ids;
    ids.reserve(static_cast<std::size_t>(mailbox.count()));
    for (int i = 0; i < mailbox.count(); ++i) {
        // A listing that lost some ids is no listing of the whole mailbox: the record waits.
        if (mailbox.at(i).uniqueId.empty())
            return;
        ids.push_back(mailbox.at(i).uniqueId);
    }
    unnoted = false;
    if (ids.empty() || account().empty())
        return;
    // The record is read when first needed: a window that lists nothing never reads it.
    if (!seenLoaded) {
        seenLoaded = true;
        firstSeen.load(vellmo::firstSeenPath(settingsPath));
    }
    firstSeen.note(account(), ids, QDate::currentDate());
    try {
        firstSeen.save(vellmo::firstSeenPath(settingsPath));
    } catch (const std::exception &) {
        // The record is kept for the run; the next listing writes it again.
    }
}

void JunkPicking::selectJunk()
{
    if (!session.canReadAndDelete())
        return;
    const vellmo::JunkPicker picker(junkRules);
    if (picker.isEmpty()) {
        emit said(QStringLiteral("No junk rules: Mailbox, Junk Rules... makes them"));
        return;
    }
    if (picker.needsHeaders()) {
        const vellmo::Mailbox &mailbox = session.mailbox();
        bool missing = false;
        for (int i = 0; i < mailbox.count() && !missing; ++i)
            missing = !mailbox.at(i).headers && !mailbox.at(i).deletionSent;
        if (missing || fieldsChanged) {
            waitingForHeaders = true;
            session.fetchHeaders(fieldsChanged);
            return;
        }
    }
    pickNow();
}

void JunkPicking::pickNow()
{
    if (unnoted)
        noteListing();
    if (!seenLoaded) {
        seenLoaded = true;
        firstSeen.load(vellmo::firstSeenPath(settingsPath));
    }
    const vellmo::JunkPicker picker(junkRules);
    const vellmo::Mailbox &mailbox = session.mailbox();
    const std::vector<vellmo::JunkPick> picks = picker.pick(mailbox, firstSeen, account(), QDate::currentDate());
    std::unordered_map<std::uint32_t, QString> notes;
    notes.reserve(picks.size());
    std::vector<QString> names;
    for (const vellmo::Rule &rule : junkRules.rules)
        names.push_back(QStringLiteral("Picked by the junk rule: ") + vellmo::ruleName(rule));
    for (const vellmo::JunkPick &pick : picks)
        notes.emplace(mailbox.at(pick.index).number, names[static_cast<std::size_t>(pick.rule)]);
    model.setJunkNotes(notes);

    // The picked rows the view shows, as ranges of neighbouring rows.
    QAbstractItemModel *shown = view->model();
    std::vector<int> rows;
    int hidden = 0;
    for (int row = 0, count = shown->rowCount(); row < count; ++row) {
        const auto number = static_cast<std::uint32_t>(
            shown->index(row, 0).data(MessageListModel::SortRole).toLongLong());
        if (notes.count(number))
            rows.push_back(row);
    }
    hidden = static_cast<int>(picks.size()) - static_cast<int>(rows.size());
    QItemSelection selection;
    const int lastColumn = shown->columnCount() - 1;
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        selection.select(shown->index(rows[i], 0), shown->index(rows[j], lastColumn));
        i = j + 1;
    }
    view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (!rows.empty()) {
        view->selectionModel()->setCurrentIndex(shown->index(rows.front(), 0), QItemSelectionModel::NoUpdate);
        view->scrollTo(shown->index(rows.front(), 0));
        // The Delete key deletes them from here.
        view->setFocus();
    }
    QString text = picks.size() == 1 ? QStringLiteral("The junk rules picked 1 message")
                                     : QStringLiteral("The junk rules picked %1 messages").arg(picks.size());
    if (hidden > 0)
        text += QStringLiteral(" (%1 hidden by the filter)").arg(hidden);
    if (!picks.empty())
        text += QStringLiteral(": Delete deletes them");
    emit said(text);
    emit selected(static_cast<int>(rows.size()));
}

void JunkPicking::editRules()
{
    vellmo::RulesDialog dialog(junkRules, window);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The rules hold for this run even when the file cannot be written, which is reported.
    junkRules = dialog.rules();
    keepFields();
    try {
        vellmo::saveRules(vellmo::rulesPath(settingsPath), junkRules);
    } catch (const std::exception &e) {
        showErrorBox(window, QString::fromUtf8(e.what()));
    }
}
