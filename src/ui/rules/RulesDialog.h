// The "Junk Rules" dialog: the rules in the order they are tried, each with a check box that
// switches it on or off, with Add, Edit, Remove, Move Up and Move Down; and the allow list,
// one sender or domain a line. It edits a copy: the caller takes rules() once the dialog is
// accepted, saves them and shows a failed write; Cancel changes nothing. OK is refused while
// a line of the allow list is no address or domain.
#pragma once

#include "rules/Rule.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;

namespace vellmo {

class RuleEditor;

class RulesDialog : public QDialog {
    Q_OBJECT

public:
    explicit RulesDialog(JunkRules rules, QWidget *parent = nullptr);

    // The rules as edited, the allow list as allowEntry() keeps its lines, each once.
    JunkRules rules() const;
    // Why the allow list cannot be kept, as shown; empty when it can.
    QString problem() const;
    // The editor of a rule being added or edited, while it is open.
    RuleEditor *openEditor() const { return editor; }

    void accept() override;

private:
    void addRule();
    void editRule();
    void removeRule();
    void moveRule(int by);
    // Opens the editor over the dialog (window-modal) for the rule at `row`, or a new one (-1).
    void startEditing(int row);
    void finishEditing(int row, const Rule &rule);
    // Fills the list from the rules, `current` made the current row.
    void fillList(int current);
    void ruleChecked(QListWidgetItem *item);
    void updateButtons();
    void checkAllowed();

    JunkRules edited;
    QListWidget *list = nullptr;
    QPushButton *addButton = nullptr;
    QPushButton *editButton = nullptr;
    QPushButton *removeButton = nullptr;
    QPushButton *upButton = nullptr;
    QPushButton *downButton = nullptr;
    QPlainTextEdit *allowedEdit = nullptr;
    QLabel *problemLabel = nullptr;
    QPushButton *okButton = nullptr;
    QPointer<RuleEditor> editor;
};

} // namespace vellmo
