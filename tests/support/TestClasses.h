// A test program of several Qt Test classes, each a subject of its own in a source file of its
// own. Each class registers itself with VELLMO_TEST_CLASS; the program's main(), made by
// VELLMO_TEST_MAIN in one of the files, makes the application object (as QTEST_MAIN,
// QTEST_GUILESS_MAIN or QTEST_APPLESS_MAIN would) and runs the classes one after the other, in
// the order of their names, each made just before it runs. The program fails when any class
// fails. Test functions named on the command line run in the classes that have them; the
// other classes do not run. -functions and -datatags list every class.
#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace vellmo::test {

// The application object the classes run under.
enum class TestApplication {
    None,   ///< none, as QTEST_APPLESS_MAIN
    Core,   ///< a QCoreApplication, as QTEST_GUILESS_MAIN
    Widgets ///< a QApplication, as QTEST_MAIN
};

bool registerTestClass(const QMetaObject &meta, std::function<std::unique_ptr<QObject>()> make);
int runTestClasses(int argc, char **argv, TestApplication application);

} // namespace vellmo::test

#define VELLMO_TEST_CLASS(Class)                                                                   \
    [[maybe_unused]] static const bool vellmoTestClass##Class = ::vellmo::test::registerTestClass( \
        Class::staticMetaObject, [] { return std::unique_ptr<QObject>(std::make_unique<Class>()); })

#define VELLMO_TEST_MAIN(application)                                                              \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        return ::vellmo::test::runTestClasses(argc, argv, ::vellmo::test::TestApplication::application); \
    }
