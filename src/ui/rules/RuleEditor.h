// The editor of one junk rule ("Add Rule", "Edit Rule"): its kind, and a header field, a test
// and a value; a size limit in KB or MB; or a number of days. What keeps the rule from being
// used (an invalid regular expression, a missing value) shows at once, and OK is refused
// until it is fixed.
#pragma once

#include "rules/Rule.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace vellmo {

class RuleEditor : public QDialog {
    Q_OBJECT

public:
    // Edits a copy of the rule; `adding` titles it "Add Rule", else "Edit Rule".
    RuleEditor(const Rule &rule, bool adding, QWidget *parent = nullptr);

    // The rule as edited.
    Rule rule() const;
    // Why the rule cannot be used, as shown; empty when it can.
    QString problem() const;

    void accept() override;

private:
    void setSize(qint64 octets);
    qint64 size() const;
    // Shows the kind's rows, the problem and the name the rule would go by; OK only without a problem.
    void updateState();

    Rule original;
    // The rule's size as the boxes first showed it (a size that is not whole KB, rounded up):
    // left so, the rule keeps its own size.
    qint64 shownOriginalSize = -1;
    QLineEdit *nameEdit = nullptr;
    QCheckBox *enabledBox = nullptr;
    QComboBox *kindBox = nullptr;
    QFormLayout *form = nullptr;
    QComboBox *fieldBox = nullptr;
    QComboBox *testBox = nullptr;
    QLineEdit *valueEdit = nullptr;
    QSpinBox *sizeBox = nullptr;
    QComboBox *unitBox = nullptr;
    QSpinBox *daysBox = nullptr;
    QLabel *problemLabel = nullptr;
    QPushButton *okButton = nullptr;
};

} // namespace vellmo
