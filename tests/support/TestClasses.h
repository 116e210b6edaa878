// A test program of several Qt Test classes, each a subject of its own in a source file of its
// own. Each class registers itself with VELLMO_TEST_CLASS; the program's main(), made by
// VELLMO_TEST_MAIN (TestMain.h) in its tst_*.cpp, makes the application object (as QTEST_MAIN,
// QTEST_GUILESS_MAIN or QTEST_APPLESS_MAIN would) and runs the classes one after the other, in
// the order of their names, each made just before it runs. The program fails when any class
// fails. Test functions named on the command line run in the classes that have them; the
// other classes do not run. -functions and -datatags list every class.
#pragma once

#include "TestMain.h"

#include <QObject>

#include <functional>
#include <memory>

namespace vellmo::test {

bool registerTestClass(const QMetaObject &meta, std::function<std::unique_ptr<QObject>()> make);

} // namespace vellmo::test

#define VELLMO_TEST_CLASS(Class)                                                                   \
    [[maybe_unused]] static const bool vellmoTestClass##Class = ::vellmo::test::registerTestClass( \
        Class::staticMetaObject, [] { return std::unique_ptr<QObject>(std::make_unique<Class>()); })
