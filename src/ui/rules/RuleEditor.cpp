/*
 * Builds a dialog that edits a copy of one rule. The kind box decides which rows show: the field,
 * test and value rows, the size row, or the days row. Each change to the kind, field, test, value,
 * size, unit or days boxes runs updateState(), which builds the rule with rule(), asks
 * ruleProblem() about it, shows the answer and enables OK only when there is none. setSize() and
 * size() together keep a size the boxes cannot show exactly, unless the user changes it.
 */
#include "ui/rules/RuleEditor.h"

#include "text/DisplayText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace vellmo {

namespace {

constexpr qint64 kEditorKilobyte = 1024;
constexpr qint64 kEditorMegabyte = 1024 * 1024;
// The unit box's entries, in order.
constexpr int kUnitKb = 0;
constexpr int kUnitMb = 1;

// The form's rows that only some kinds show.
constexpr int kFieldRow = 1;
// These row numbers count from 0 in the order the constructor adds the rows: Kind is row 0, and
// Size over and First seen over follow Value; adding or moving a row above them means changing
// these.
constexpr int kTestRow = 2;
constexpr int kValueRow = 3;
constexpr int kSizeRow = 4;
constexpr int kDaysRow = 5;

// The kind box's entries, in the order of Rule::Kind.
int kindIndex(Rule::Kind kind)
{
    // The cast holds only while Rule::Kind's values run from 0 in the order the kind box lists
    // them; rule() and updateState() cast the index back the same way.
    return static_cast<int>(kind);
}

} // namespace

RuleEditor::RuleEditor(const Rule &rule, bool adding, QWidget *parent) : QDialog(parent), original(rule)
{
    setObjectName(QStringLiteral("ruleEditor"));
    setWindowTitle(adding ? QStringLiteral("Add Rule") : QStringLiteral("Edit Rule"));

    kindBox = new QComboBox(this);
    kindBox->addItems({QStringLiteral("Header field"), QStringLiteral("Size"), QStringLiteral("First seen")});
    kindBox->setAccessibleName(QStringLiteral("Kind"));
    kindBox->setCurrentIndex(kindIndex(rule.kind));

    fieldBox = new QComboBox(this);
    fieldBox->setEditable(true);
    fieldBox->addItems({QStringLiteral("From"), QStringLiteral("Subject"), QStringLiteral("To"),
                        QStringLiteral("Reply-To"), QStringLiteral("X-Spam-Flag"), QStringLiteral("List-Unsubscribe")});
    fieldBox->setAccessibleName(QStringLiteral("Field"));
    fieldBox->setToolTip(QStringLiteral("The header field to look at: one of these, or any other field's name"));
    // A typed field name is only read back as the current text; NoInsert keeps it out of the list
    // of names.
    fieldBox->setInsertPolicy(QComboBox::NoInsert);
    // A rule of another kind opens on Subject, so switching it to Header shows a field already
    // chosen.
    fieldBox->setCurrentText(rule.kind == Rule::Kind::Header ? shownFieldName(rule.field) : QStringLiteral("Subject"));
    testBox = new QComboBox(this);
    testBox->addItems({testWord(Rule::Test::Contains), testWord(Rule::Test::Is), testWord(Rule::Test::Matches)});
    testBox->setAccessibleName(QStringLiteral("Test"));
    testBox->setToolTip(QStringLiteral("contains and is: letter case and accents aside; matches: a regular "
                                       "expression, letter case aside"));
    // The test box's entries follow Rule::Test from 0, in the order Contains, Is, Matches, and
    // rule() casts the index back the same way.
    testBox->setCurrentIndex(static_cast<int>(rule.test));
    valueEdit = new QLineEdit(rule.value, this);
    valueEdit->setAccessibleName(QStringLiteral("Value"));

    sizeBox = new QSpinBox(this);
    // One range serves both units and counts whole MB of kMaxRuleOctets, so in KB the same top
    // count is 1024 times fewer octets; setSize() clamps to this range.
    sizeBox->setRange(1, static_cast<int>(kMaxRuleOctets / kEditorMegabyte));
    sizeBox->setAccessibleName(QStringLiteral("Size"));
    unitBox = new QComboBox(this);
    unitBox->addItems({QStringLiteral("KB"), QStringLiteral("MB")});
    unitBox->setAccessibleName(QStringLiteral("Unit"));
    // The unit box needs its entries and the size box its range before setSize(), which picks the
    // unit and clamps to that range. A rule of another kind opens on 5 MB.
    setSize(rule.kind == Rule::Kind::SizeOver ? rule.octets : 5 * kEditorMegabyte);
    auto *sizeRow = new QHBoxLayout;
    sizeRow->addWidget(sizeBox, 1);
    sizeRow->addWidget(unitBox);
    auto *sizeLabel = new QLabel(QStringLiteral("Size &over"), this);
    sizeLabel->setBuddy(sizeBox);

    daysBox = new QSpinBox(this);
    daysBox->setRange(0, kMaxRuleDays);
    daysBox->setSuffix(QStringLiteral(" days ago"));
    daysBox->setAccessibleName(QStringLiteral("Days"));
    daysBox->setValue(rule.kind == Rule::Kind::FirstSeenOver ? rule.days : 30);

    nameEdit = new QLineEdit(rule.name, this);
    nameEdit->setAccessibleName(QStringLiteral("Name"));
    nameEdit->setToolTip(QStringLiteral("The name the rule is listed by; left empty, one made from the rule"));
    enabledBox = new QCheckBox(QStringLiteral("&Enabled"), this);
    enabledBox->setAccessibleName(QStringLiteral("Enabled"));
    enabledBox->setChecked(rule.enabled);

    form = new QFormLayout;
    form->addRow(QStringLiteral("&Kind"), kindBox);
    form->addRow(QStringLiteral("&Field"), fieldBox);
    form->addRow(QStringLiteral("&Test"), testBox);
    form->addRow(QStringLiteral("&Value"), valueEdit);
    form->addRow(sizeLabel, sizeRow);
    form->addRow(QStringLiteral("First seen &over"), daysBox);
    form->addRow(QStringLiteral("&Name"), nameEdit);
    form->addRow(QString(), enabledBox);

    problemLabel = new QLabel(this);
    problemLabel->setObjectName(QStringLiteral("ruleProblem"));
    problemLabel->setAccessibleName(QStringLiteral("Problem"));
    problemLabel->setTextFormat(Qt::PlainText);
    problemLabel->setWordWrap(true);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    okButton = buttons->button(QDialogButtonBox::Ok);
    okButton->setAccessibleName(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setAccessibleName(QStringLiteral("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &RuleEditor::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &RuleEditor::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(problemLabel);
    layout->addStretch();
    layout->addWidget(buttons);

    // The boxes got their values above, before these connections were made. None of those changes
    // ran updateState() while form and okButton were still null; the one call below shows the
    // starting state.
    const auto update = [this] { updateState(); };
    connect(kindBox, &QComboBox::currentIndexChanged, this, update);
    connect(fieldBox, &QComboBox::currentTextChanged, this, update);
    connect(testBox, &QComboBox::currentIndexChanged, this, update);
    connect(valueEdit, &QLineEdit::textChanged, this, update);
    connect(sizeBox, &QSpinBox::valueChanged, this, update);
    connect(unitBox, &QComboBox::currentIndexChanged, this, update);
    connect(daysBox, &QSpinBox::valueChanged, this, update);
    updateState();
    resize(440, sizeHint().height());
}

void RuleEditor::setSize(qint64 octets)
{
    // A size uses MB only when it is a positive whole number of MB, else KB rounded up. For
    // example, 1500 octets shows 2 KB and sets shownOriginalSize to 2048, 5242880 shows 5 MB, and
    // 0 shows the minimum, 1 KB.
    const bool megabytes = octets > 0 && octets % kEditorMegabyte == 0;
    const qint64 unit = megabytes ? kEditorMegabyte : kEditorKilobyte;
    const qint64 count = std::clamp<qint64>((octets + unit - 1) / unit, sizeBox->minimum(), sizeBox->maximum());
    unitBox->setCurrentIndex(megabytes ? kUnitMb : kUnitKb);
    sizeBox->setValue(static_cast<int>(count));
    shownOriginalSize = count * unit;
}

qint64 RuleEditor::size() const
{
    // When the count and unit are unchanged from what setSize() showed, the original octets come
    // back. A 1500-octet rule opened and accepted therefore keeps 1500, not 2048. The kind check
    // is needed because setSize() also ran for the 5 MB default of a rule of another kind.
    const qint64 unit = unitBox->currentIndex() == kUnitMb ? kEditorMegabyte : kEditorKilobyte;
    const qint64 shown = sizeBox->value() * unit;
    if (original.kind == Rule::Kind::SizeOver && shown == shownOriginalSize)
        return original.octets;
    return shown;
}

Rule RuleEditor::rule() const
{
    // Starting from the original keeps the parts of kinds not chosen, and anything this dialog
    // does not edit, as they were.
    Rule edited = original;
    edited.kind = static_cast<Rule::Kind>(kindBox->currentIndex());
    // The name and the field name are trimmed, but the value is kept exactly as typed.
    edited.name = nameEdit->text().trimmed();
    edited.enabled = enabledBox->isChecked();
    switch (edited.kind) {
    case Rule::Kind::Header:
        edited.field = fieldBox->currentText().trimmed();
        edited.test = static_cast<Rule::Test>(testBox->currentIndex());
        edited.value = valueEdit->text();
        break;
    case Rule::Kind::SizeOver:
        edited.octets = size();
        break;
    case Rule::Kind::FirstSeenOver:
        edited.days = daysBox->value();
        break;
    }
    return edited;
}

QString RuleEditor::problem() const
{
    return problemLabel->text();
}

void RuleEditor::updateState()
{
    // The Kind, Name and Enabled rows are never hidden; only the rows of the other kinds go.
    const auto kind = static_cast<Rule::Kind>(kindBox->currentIndex());
    for (const int row : {kFieldRow, kTestRow, kValueRow})
        form->setRowVisible(row, kind == Rule::Kind::Header);
    form->setRowVisible(kSizeRow, kind == Rule::Kind::SizeOver);
    form->setRowVisible(kDaysRow, kind == Rule::Kind::FirstSeenOver);
    daysBox->setSuffix(daysBox->value() == 1 ? QStringLiteral(" day ago") : QStringLiteral(" days ago"));
    const Rule edited = rule();
    const QString problem = ruleProblem(edited);
    problemLabel->setText(problem);
    problemLabel->setVisible(!problem.isEmpty());
    okButton->setEnabled(problem.isEmpty());
    // The placeholder shows the name an empty Name field leaves the rule with, taken from the rule
    // as it now stands.
    nameEdit->setPlaceholderText(oneLineText(defaultRuleName(edited)));
}

void RuleEditor::accept()
{
    // The rule is checked again here rather than trusting OK's state, so an accept that does not
    // come through the disabled button still cannot close the dialog on a rule with a problem.
    if (!ruleProblem(rule()).isEmpty())
        return;
    QDialog::accept();
}

} // namespace vellmo
