// Controls found as assistive technology finds them: by the name their accessible interface
// gives, or by the label that labels them (a choice box on Linux is announced by its label and
// its current choice, its name being the choice).
#pragma once

#include <QAccessible>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace vellmo::test {

inline QString accessibleNameOf(QWidget *widget)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

// The names of the labels that label the widget.
inline QStringList labelNamesOf(QWidget *widget)
{
    QStringList names;
    if (QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget)) {
        for (const auto &relation : face->relations(QAccessible::Label))
            names << relation.first->text(QAccessible::Name);
    }
    return names;
}

inline bool isNamed(QWidget *widget, const QString &name)
{
    return accessibleNameOf(widget) == name || labelNamesOf(widget).contains(name) || widget->accessibleName() == name;
}

// The one visible control of that type and name inside `root`; nullptr when there is none or
// more than one.
template <typename T>
T *namedControl(QWidget *root, const QString &name)
{
    T *found = nullptr;
    for (T *widget : root->findChildren<T *>()) {
        if (!widget->isVisible() || !isNamed(widget, name))
            continue;
        if (found)
            return nullptr;
        found = widget;
    }
    return found;
}

} // namespace vellmo::test
