// RulesDialog and RuleEditor through their accessible names: every control named (buttons by
// their captions), a rule added with a regular expression that is refused until fixed, size
// and first-seen rules moved, switched off and removed, a size that is not whole KB kept when
// left alone, the allow list refusing a line that is no sender, and Cancel in the editor and
// in the dialog.
#include "rules/Rule.h"
#include "ui/rules/RuleEditor.h"
#include "ui/rules/RulesDialog.h"

#include "NamedControls.h"
#include "TestClasses.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <memory>

using namespace vellmo;
using namespace vellmo::test;

namespace {

Rule subjectRule(const QString &value)
{
    Rule rule;
    rule.field = QStringLiteral("Subject");
    rule.test = Rule::Test::Contains;
    rule.value = value;
    return rule;
}

Rule octetsRule(qint64 octets)
{
    Rule rule;
    rule.kind = Rule::Kind::SizeOver;
    rule.octets = octets;
    return rule;
}

QStringList rowTexts(QListWidget *list)
{
    QStringList rows;
    for (int i = 0; i < list->count(); ++i) {
        const bool on = list->item(i)->checkState() == Qt::Checked;
        rows << list->item(i)->text() + (on ? QString() : QStringLiteral(" (off)"));
    }
    return rows;
}

void click(QWidget *root, const QString &name)
{
    auto *button = namedControl<QAbstractButton>(root, name);
    QVERIFY2(button, qPrintable(name));
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

class TestRulesDialog : public QObject {
    Q_OBJECT

    std::unique_ptr<RulesDialog> dialog;

    // A shown dialog on these rules.
    void open(const JunkRules &rules)
    {
        dialog = std::make_unique<RulesDialog>(rules);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    }
    QListWidget *ruleList() const { return namedControl<QListWidget>(dialog.get(), QStringLiteral("Rules")); }
    // Clicks the button and returns the editor it opened.
    RuleEditor *openEditor(const QString &button)
    {
        click(dialog.get(), button);
        RuleEditor *editor = dialog->openEditor();
        if (editor && !QTest::qWaitForWindowExposed(editor))
            return nullptr;
        return editor;
    }
    QLineEdit *valueOf(RuleEditor *editor) const
    {
        return namedControl<QLineEdit>(editor, QStringLiteral("Value"));
    }

private slots:
    void cleanup() { dialog.reset(); }
    void everyControlIsNamed();
    void invalidPatternRefusesOk();
    void sizeAndDaysRulesMovedSwitchedOffRemoved();
    void sizeLeftAloneKeepsItsOctets();
    void allowListRefusesLineThatIsNoSender();
    void cancelChangesNothing();
};

void TestRulesDialog::everyControlIsNamed()
{
    open({{subjectRule("x")}, {}});
    RuleEditor *editor = openEditor(QStringLiteral("Add..."));
    QVERIFY(editor);
    for (QWidget *root : {static_cast<QWidget *>(dialog.get()), static_cast<QWidget *>(editor)}) {
        for (QWidget *widget : root->findChildren<QWidget *>()) {
            const bool control = qobject_cast<QAbstractButton *>(widget) || qobject_cast<QLineEdit *>(widget)
                                 || qobject_cast<QComboBox *>(widget) || qobject_cast<QAbstractSpinBox *>(widget)
                                 || qobject_cast<QListWidget *>(widget) || qobject_cast<QPlainTextEdit *>(widget);
            // The line edit inside a combo or spin box is named by its box.
            const bool inner = qobject_cast<QComboBox *>(widget->parentWidget())
                               || qobject_cast<QAbstractSpinBox *>(widget->parentWidget());
            if (!control || inner)
                continue;
            QVERIFY2(!widget->accessibleName().isEmpty(),
                     qPrintable(widget->metaObject()->className() + QStringLiteral(" without a name")));
            if (auto *button = qobject_cast<QAbstractButton *>(widget))
                QCOMPARE(accessibleNameOf(button), button->text().remove(QLatin1Char('&')));
            // A choice box is announced by its label and its choice: the label says what it is.
            if (qobject_cast<QComboBox *>(widget) && widget->accessibleName() != QLatin1String("Unit"))
                QCOMPARE(labelNamesOf(widget), QStringList{widget->accessibleName()});
        }
    }
}

void TestRulesDialog::invalidPatternRefusesOk()
{
    open({});
    RuleEditor *editor = openEditor(QStringLiteral("Add..."));
    QVERIFY(editor);
    QCOMPARE(editor->windowTitle(), QStringLiteral("Add Rule"));
    namedControl<QComboBox>(editor, QStringLiteral("Kind"))->setCurrentText(QStringLiteral("Header field"));
    auto *field = namedControl<QComboBox>(editor, QStringLiteral("Field"));
    field->lineEdit()->clear();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("subject"));
    namedControl<QComboBox>(editor, QStringLiteral("Test"))->setCurrentText(QStringLiteral("matches"));
    QTest::keyClicks(valueOf(editor), QStringLiteral("^(win"));

    auto *problem = namedControl<QLabel>(editor, QStringLiteral("Problem"));
    QVERIFY(problem);
    QVERIFY2(problem->text().startsWith(QStringLiteral("Invalid regular expression: missing closing parenthesis")),
             qPrintable(problem->text()));
    auto *ok = namedControl<QPushButton>(editor, QStringLiteral("OK"));
    QVERIFY(!ok->isEnabled());
    QTest::mouseClick(ok, Qt::LeftButton);
    QTest::keyClick(valueOf(editor), Qt::Key_Return);
    editor->accept();
    QVERIFY(editor->isVisible());
    QCOMPARE(ruleList()->count(), 0);

    QTest::keyClicks(valueOf(editor), QStringLiteral(")"));
    QVERIFY(!problem->isVisible());
    QVERIFY(ok->isEnabled());
    QTest::mouseClick(ok, Qt::LeftButton);
    QTRY_VERIFY(!dialog->openEditor());

    QCOMPARE(rowTexts(ruleList()), QStringList{"Subject matches \"^(win)\""});
    click(dialog.get(), QStringLiteral("OK"));
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    Rule expected = subjectRule(QStringLiteral("^(win)"));
    expected.field = QStringLiteral("subject");
    expected.test = Rule::Test::Matches;
    QCOMPARE(dialog->rules().rules, std::vector<Rule>{expected});
}

void TestRulesDialog::sizeAndDaysRulesMovedSwitchedOffRemoved()
{
    open({{subjectRule("offer")}, {}});
    RuleEditor *editor = openEditor(QStringLiteral("Add..."));
    QVERIFY(editor);
    namedControl<QComboBox>(editor, QStringLiteral("Kind"))->setCurrentText(QStringLiteral("Size"));
    namedControl<QSpinBox>(editor, QStringLiteral("Size"))->setValue(3);
    namedControl<QComboBox>(editor, QStringLiteral("Unit"))->setCurrentText(QStringLiteral("MB"));
    QTest::keyClicks(namedControl<QLineEdit>(editor, QStringLiteral("Name")), QStringLiteral("Big ones"));
    click(editor, QStringLiteral("OK"));
    QTRY_VERIFY(!dialog->openEditor());

    editor = openEditor(QStringLiteral("Add..."));
    QVERIFY(editor);
    namedControl<QComboBox>(editor, QStringLiteral("Kind"))->setCurrentText(QStringLiteral("First seen"));
    namedControl<QSpinBox>(editor, QStringLiteral("Days"))->setValue(14);
    namedControl<QCheckBox>(editor, QStringLiteral("Enabled"))->setChecked(false);
    click(editor, QStringLiteral("OK"));
    QTRY_VERIFY(!dialog->openEditor());
    QCOMPARE(rowTexts(ruleList()),
             (QStringList{"Subject contains \"offer\"", "Big ones", "First seen over 14 days ago (off)"}));
    QCOMPARE(ruleList()->currentRow(), 2);

    click(dialog.get(), QStringLiteral("Move Up"));
    click(dialog.get(), QStringLiteral("Move Up"));
    QVERIFY(!namedControl<QPushButton>(dialog.get(), QStringLiteral("Move Up"))->isEnabled());
    QCOMPARE(rowTexts(ruleList()),
             (QStringList{"First seen over 14 days ago (off)", "Subject contains \"offer\"", "Big ones"}));
    click(dialog.get(), QStringLiteral("Move Down"));
    QCOMPARE(ruleList()->currentRow(), 1);

    ruleList()->item(0)->setCheckState(Qt::Unchecked);
    ruleList()->item(1)->setCheckState(Qt::Checked);
    ruleList()->setCurrentRow(2);
    QVERIFY(!namedControl<QPushButton>(dialog.get(), QStringLiteral("Move Down"))->isEnabled());
    click(dialog.get(), QStringLiteral("Remove"));
    QCOMPARE(rowTexts(ruleList()), (QStringList{"Subject contains \"offer\" (off)", "First seen over 14 days ago"}));

    const JunkRules rules = dialog->rules();
    QCOMPARE(rules.rules.size(), std::size_t(2));
    QVERIFY(!rules.rules[0].enabled);
    QCOMPARE(rules.rules[1].kind, Rule::Kind::FirstSeenOver);
    QCOMPARE(rules.rules[1].days, 14);
    QVERIFY(rules.rules[1].enabled);
}

void TestRulesDialog::sizeLeftAloneKeepsItsOctets()
{
    open({{octetsRule(1500)}, {}});
    ruleList()->setCurrentRow(0);
    RuleEditor *editor = openEditor(QStringLiteral("Edit..."));
    QVERIFY(editor);
    QCOMPARE(editor->windowTitle(), QStringLiteral("Edit Rule"));
    QCOMPARE(namedControl<QSpinBox>(editor, QStringLiteral("Size"))->value(), 2);
    QCOMPARE(namedControl<QComboBox>(editor, QStringLiteral("Unit"))->currentText(), QStringLiteral("KB"));
    click(editor, QStringLiteral("OK"));
    QTRY_VERIFY(!dialog->openEditor());
    QCOMPARE(dialog->rules().rules.front().octets, qint64(1500));

    editor = openEditor(QStringLiteral("Edit..."));
    QVERIFY(editor);
    namedControl<QSpinBox>(editor, QStringLiteral("Size"))->setValue(3);
    click(editor, QStringLiteral("OK"));
    QTRY_VERIFY(!dialog->openEditor());
    QCOMPARE(dialog->rules().rules.front().octets, qint64(3072));
    QCOMPARE(rowTexts(ruleList()), QStringList{"Size over 3 KB"});
}

void TestRulesDialog::allowListRefusesLineThatIsNoSender()
{
    open({{}, {"old@example.org"}});
    auto *allowed = namedControl<QPlainTextEdit>(dialog.get(), QStringLiteral("Allowed senders"));
    QVERIFY(allowed);
    QCOMPARE(allowed->toPlainText(), QStringLiteral("old@example.org"));
    allowed->selectAll();
    const QStringList lines{"Friend@Example.org", "", "bob smith", "@Example.COM"};
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            QTest::keyClick(allowed, Qt::Key_Return);
        QTest::keyClicks(allowed, lines[i]);
    }
    auto *problem = namedControl<QLabel>(dialog.get(), QStringLiteral("Problem"));
    QVERIFY(problem);
    QCOMPARE(problem->text(), QStringLiteral("Line 3 of the allowed senders is no address or domain."));
    auto *ok = namedControl<QPushButton>(dialog.get(), QStringLiteral("OK"));
    QVERIFY(!ok->isEnabled());
    dialog->accept();
    QVERIFY(dialog->isVisible());

    allowed->setPlainText(
        QStringLiteral("Friend@Example.org\n\nBob <bob@example.net>\n@Example.COM\nfriend@example.org"));
    QVERIFY(!problem->isVisible());
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(dialog->rules().allowed, (QStringList{"friend@example.org", "bob@example.net", "example.com"}));
}

void TestRulesDialog::cancelChangesNothing()
{
    const JunkRules original{{subjectRule("offer"), octetsRule(2048)}, {"friend@example.org"}};
    open(original);

    ruleList()->setCurrentRow(0);
    RuleEditor *editor = openEditor(QStringLiteral("Edit..."));
    QVERIFY(editor);
    QTest::keyClicks(valueOf(editor), QStringLiteral(" changed"));
    click(editor, QStringLiteral("Cancel"));
    QTRY_VERIFY(!dialog->openEditor());
    QCOMPARE(dialog->rules(), original);

    click(dialog.get(), QStringLiteral("Remove"));
    ruleList()->item(0)->setCheckState(Qt::Unchecked);
    auto *allowed = namedControl<QPlainTextEdit>(dialog.get(), QStringLiteral("Allowed senders"));
    allowed->setPlainText(QStringLiteral("x.org"));
    QVERIFY(!(dialog->rules() == original));
    click(dialog.get(), QStringLiteral("Cancel"));
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    QVERIFY(!dialog->isVisible());
}

VELLMO_TEST_CLASS(TestRulesDialog);
#include "mainwindow_rulesdialog.moc"
