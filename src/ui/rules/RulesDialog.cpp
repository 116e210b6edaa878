/*
 * Builds the dialog over a copy of a JunkRules. The rules live in `edited`, and fillList()
 * rebuilds the list widget from them after each add, edit, removal or move, while toggling a row's
 * check box writes straight back to that rule's enabled flag. Rules are edited one at a time in a
 * window-modal RuleEditor, whose accepted rule replaces the one at its row or is appended. The
 * allow list stays as text in its editor, and readAllowedLines() reads it on each change to find
 * the first bad line, and again in rules() and accept().
 */
#include "ui/rules/RulesDialog.h"

#include "rules/AllowList.h"
#include "text/DisplayText.h"
#include "ui/rules/RuleEditor.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace vellmo {

namespace {

// The allow list's lines as entries, blank lines passed over, each entry once; the number of
// the first line that is no address or domain (from 1), 0 when there is none.
struct AllowedLines {
    QStringList entries;
    int badLine = 0;
};

AllowedLines readAllowedLines(const QString &text)
{
    AllowedLines read;
    // QPlainTextEdit::toPlainText() ends lines with '\n'. Blank lines are counted even though they
    // are skipped, so the number reported is the line the user sees.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed().isEmpty())
            continue;
        const QString entry = allowEntry(lines[i]);
        if (entry.isEmpty()) {
            if (read.badLine == 0)
                read.badLine = static_cast<int>(i + 1);
        } else if (!read.entries.contains(entry)) {
            read.entries << entry;
        }
    }
    return read;
}

QPushButton *namedButton(const QString &caption, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setAccessibleName(name);
    // Without auto-default, Enter does not press whichever of these buttons has the focus.
    button->setAutoDefault(false);
    return button;
}

} // namespace

RulesDialog::RulesDialog(JunkRules rules, QWidget *parent) : QDialog(parent), edited(std::move(rules))
{
    setObjectName(QStringLiteral("rulesDialog"));
    setWindowTitle(QStringLiteral("Junk Rules"));

    list = new QListWidget(this);
    list->setObjectName(QStringLiteral("ruleList"));
    list->setAccessibleName(QStringLiteral("Rules"));
    auto *listLabel =
        new QLabel(QStringLiteral("&Rules, tried in this order (the first that matches picks a message):"), this);
    listLabel->setBuddy(list);

    addButton = namedButton(QStringLiteral("&Add..."), QStringLiteral("Add..."), this);
    editButton = namedButton(QStringLiteral("&Edit..."), QStringLiteral("Edit..."), this);
    removeButton = namedButton(QStringLiteral("Re&move"), QStringLiteral("Remove"), this);
    upButton = namedButton(QStringLiteral("Move &Up"), QStringLiteral("Move Up"), this);
    downButton = namedButton(QStringLiteral("Move &Down"), QStringLiteral("Move Down"), this);
    auto *buttonColumn = new QVBoxLayout;
    for (QPushButton *button : {addButton, editButton, removeButton, upButton, downButton})
        buttonColumn->addWidget(button);
    buttonColumn->addStretch();
    auto *listRow = new QHBoxLayout;
    listRow->addWidget(list, 1);
    listRow->addLayout(buttonColumn);

    // edited.allowed is only read here to fill the editor; rules() takes the allow list from the
    // text again.
    allowedEdit = new QPlainTextEdit(edited.allowed.join(QLatin1Char('\n')), this);
    allowedEdit->setObjectName(QStringLiteral("allowedSenders"));
    allowedEdit->setAccessibleName(QStringLiteral("Allowed senders"));
    // Without wrapping, each entry keeps one screen line, so the line number in a problem is the
    // one the user counts.
    allowedEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab moves on to the next widget instead of typing a tab into the list.
    allowedEdit->setTabChangesFocus(true);
    allowedEdit->setPlaceholderText(QStringLiteral("friend@example.org\nexample.com"));
    auto *allowedLabel = new QLabel(
        QStringLiteral("A&llowed senders, whose messages no rule picks: an address or a domain a line."), this);
    allowedLabel->setBuddy(allowedEdit);
    allowedLabel->setWordWrap(true);

    problemLabel = new QLabel(this);
    problemLabel->setObjectName(QStringLiteral("allowedProblem"));
    problemLabel->setAccessibleName(QStringLiteral("Problem"));
    problemLabel->setTextFormat(Qt::PlainText);
    problemLabel->setWordWrap(true);
    problemLabel->hide();

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    okButton = buttons->button(QDialogButtonBox::Ok);
    okButton->setAccessibleName(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setAccessibleName(QStringLiteral("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &RulesDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &RulesDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(listLabel);
    layout->addLayout(listRow, 3);
    layout->addWidget(allowedLabel);
    layout->addWidget(allowedEdit, 2);
    layout->addWidget(problemLabel);
    layout->addWidget(buttons);

    connect(addButton, &QPushButton::clicked, this, &RulesDialog::addRule);
    connect(editButton, &QPushButton::clicked, this, &RulesDialog::editRule);
    connect(removeButton, &QPushButton::clicked, this, &RulesDialog::removeRule);
    connect(upButton, &QPushButton::clicked, this, [this] { moveRule(-1); });
    connect(downButton, &QPushButton::clicked, this, [this] { moveRule(1); });
    connect(list, &QListWidget::currentRowChanged, this, &RulesDialog::updateButtons);
    // itemChanged comes when a row's check box is toggled. fillList() blocks the list's signals,
    // so rebuilding the rows does not set it off.
    connect(list, &QListWidget::itemChanged, this, &RulesDialog::ruleChecked);
    connect(list, &QListWidget::itemActivated, this, &RulesDialog::editRule);
    connect(allowedEdit, &QPlainTextEdit::textChanged, this, &RulesDialog::checkAllowed);

    // Row 0 is made current when there are rules; with none there is no current row, which leaves
    // Edit, Remove and both moves disabled.
    fillList(edited.rules.empty() ? -1 : 0);
    // This runs once here so that an allow list that already holds a bad line shows its problem
    // and turns OK off from the start.
    checkAllowed();
    resize(560, 460);
}

JunkRules RulesDialog::rules() const
{
    JunkRules result = edited;
    // Lines that are no address or domain are dropped here, since accept() refuses to close with
    // OK while any is left.
    result.allowed = readAllowedLines(allowedEdit->toPlainText()).entries;
    return result;
}

QString RulesDialog::problem() const
{
    return problemLabel->text();
}

void RulesDialog::accept()
{
    if (readAllowedLines(allowedEdit->toPlainText()).badLine != 0)
        return;
    QDialog::accept();
}

void RulesDialog::addRule()
{
    startEditing(-1);
}

void RulesDialog::editRule()
{
    if (list->currentRow() >= 0)
        startEditing(list->currentRow());
}

void RulesDialog::removeRule()
{
    const int row = list->currentRow();
    if (row < 0)
        return;
    edited.rules.erase(edited.rules.begin() + row);
    // The row that took the removed rule's place becomes current, or the new last row. With 3
    // rules, removing row 2 selects row 1; removing the only rule leaves no current row.
    fillList(std::min(row, static_cast<int>(edited.rules.size()) - 1));
}

void RulesDialog::moveRule(int by)
{
    const int row = list->currentRow();
    const int to = row + by;
    // `by` is -1 or 1. Up from row 0 gives -1 and Down from the last row gives the count, and both
    // do nothing.
    if (row < 0 || to < 0 || to >= static_cast<int>(edited.rules.size()))
        return;
    std::swap(edited.rules[static_cast<std::size_t>(row)], edited.rules[static_cast<std::size_t>(to)]);
    fillList(to);
}

void RulesDialog::startEditing(int row)
{
    // Only one editor is open at a time. The QPointer turns null once the editor, deleted on
    // close, is gone, and then a new one can open.
    if (editor)
        return;
    const Rule rule = row >= 0 ? edited.rules[static_cast<std::size_t>(row)] : Rule{};
    editor = new RuleEditor(rule, row < 0, this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    // The row is captured when the editor opens, -1 for Add. The rule is read from the editor only
    // when it reports acceptance, so Cancel leaves `edited` as it was.
    connect(editor, &QDialog::accepted, this, [this, row] { finishEditing(row, editor->rule()); });
    editor->open();
}

void RulesDialog::finishEditing(int row, const Rule &rule)
{
    // A row outside the rules, such as -1 from Add, appends the rule. Either way the rule that
    // changed becomes the current row.
    if (row >= 0 && row < static_cast<int>(edited.rules.size())) {
        edited.rules[static_cast<std::size_t>(row)] = rule;
        fillList(row);
    } else {
        edited.rules.push_back(rule);
        fillList(static_cast<int>(edited.rules.size()) - 1);
    }
}

void RulesDialog::fillList(int current)
{
    // Blocking keeps setCheckState() from running ruleChecked() and setCurrentRow() from running
    // updateButtons() midway; updateButtons() runs once at the end instead.
    const QSignalBlocker quiet(list);
    list->clear();
    for (const Rule &rule : edited.rules) {
        auto *item = new QListWidgetItem(oneLineText(ruleName(rule)), list);
        // Rows can be checked but not edited, so the only change a row makes by itself is its
        // check state.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(rule.enabled ? Qt::Checked : Qt::Unchecked);
    }
    list->setCurrentRow(current);
    updateButtons();
}

void RulesDialog::ruleChecked(QListWidgetItem *item)
{
    // List rows follow edited.rules one for one, since fillList() builds them in that order.
    const int row = list->row(item);
    if (row >= 0 && row < static_cast<int>(edited.rules.size()))
        edited.rules[static_cast<std::size_t>(row)].enabled = item->checkState() == Qt::Checked;
}

void RulesDialog::updateButtons()
{
    const int row = list->currentRow();
    const int count = static_cast<int>(edited.rules.size());
    editButton->setEnabled(row >= 0);
    removeButton->setEnabled(row >= 0);
    upButton->setEnabled(row > 0);
    // With 3 rules, row 0 enables only Down of the two moves and row 2 only Up. With no current
    // row, Add alone stays on.
    downButton->setEnabled(row >= 0 && row < count - 1);
}

void RulesDialog::checkAllowed()
{
    const int badLine = readAllowedLines(allowedEdit->toPlainText()).badLine;
    // The problem names the first bad line, counted from 1.
    problemLabel->setText(badLine == 0 ? QString()
                                       : QStringLiteral("Line %1 of the allowed senders is no address or domain.")
                                             .arg(badLine));
    problemLabel->setVisible(badLine != 0);
    okButton->setEnabled(badLine == 0);
}

} // namespace vellmo
