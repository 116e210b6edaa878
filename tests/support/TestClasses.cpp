#include "TestClasses.h"

#include <QApplication>
#include <QByteArray>
#include <QMetaMethod>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace vellmo::test {

namespace {

struct TestClass {
    const QMetaObject *meta;
    std::function<std::unique_ptr<QObject>()> make;
};

std::vector<TestClass> &testClasses()
{
    static std::vector<TestClass> classes;
    return classes;
}

// The test functions of a class: its private slots, as Qt Test runs them.
QSet<QByteArray> testFunctions(const QMetaObject &meta)
{
    QSet<QByteArray> names;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.methodType() == QMetaMethod::Slot && method.access() == QMetaMethod::Private)
            names.insert(method.name());
    }
    return names;
}

// A test function named on the command line, with or without its data tag ("name:tag").
QByteArray functionOf(const char *argument)
{
    const QByteArray text(argument);
    const qsizetype colon = text.indexOf(':');
    return colon < 0 ? text : text.left(colon);
}

// Whether the arguments ask Qt Test only to list what there is (-functions, -datatags): it
// lists the class it is given and ends the program.
bool listsAndEnds(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-functions") == 0 || std::strcmp(argv[i], "-datatags") == 0)
            return true;
    }
    return false;
}

// Runs the class in a child process, for the options after which Qt Test ends the program.
int runInChild(QObject *tests, int argc, char **argv)
{
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0)
        std::_Exit(QTest::qExec(tests, argc, argv));
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return 1;
    return WEXITSTATUS(status);
}

} // namespace

bool registerTestClass(const QMetaObject &meta, std::function<std::unique_ptr<QObject>()> make)
{
    testClasses().push_back({&meta, std::move(make)});
    return true;
}

int runTestClasses(int argc, char **argv, TestApplication application)
{
    std::unique_ptr<QCoreApplication> app;
    if (application == TestApplication::Widgets) {
        app = std::make_unique<QApplication>(argc, argv);
        QApplication::setAttribute(Qt::AA_Use96Dpi, true);
    } else if (application == TestApplication::Core) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }

    std::vector<TestClass> classes = testClasses();
    std::sort(classes.begin(), classes.end(), [](const TestClass &a, const TestClass &b) {
        return qstrcmp(a.meta->className(), b.meta->className()) < 0;
    });
    // Every test function of every class: an argument that names one selects it.
    QSet<QByteArray> known;
    for (const TestClass &testClass : classes)
        known.unite(testFunctions(*testClass.meta));

    const bool listing = listsAndEnds(argc, argv);
    int failed = 0;
    for (const TestClass &testClass : classes) {
        const QSet<QByteArray> own = testFunctions(*testClass.meta);
        std::vector<char *> arguments{argv[0]};
        bool selected = false;
        bool selectsOwn = false;
        for (int i = 1; i < argc; ++i) {
            const QByteArray function = functionOf(argv[i]);
            const bool selects = argv[i][0] != '-' && known.contains(function);
            selected = selected || selects;
            if (selects && !own.contains(function))
                continue;
            selectsOwn = selectsOwn || selects;
            arguments.push_back(argv[i]);
        }
        if (selected && !selectsOwn)
            continue;
        const std::unique_ptr<QObject> tests = testClass.make();
        const int count = static_cast<int>(arguments.size());
        failed += listing ? runInChild(tests.get(), count, arguments.data()) : QTest::qExec(tests.get(), count, arguments.data());
    }
    return std::min(failed, 127);
}

} // namespace vellmo::test
