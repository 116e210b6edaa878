// The main() of a test program of several test classes (see TestClasses.h), made by
// VELLMO_TEST_MAIN in the program's tst_*.cpp. It includes nothing, so that the file that holds
// main() compiles in no time.
#pragma once

namespace vellmo::test {

// The application object the classes run under.
enum class TestApplication {
    None,   ///< none, as QTEST_APPLESS_MAIN
    Core,   ///< a QCoreApplication, as QTEST_GUILESS_MAIN
    Widgets ///< a QApplication, as QTEST_MAIN
};

int runTestClasses(int argc, char **argv, TestApplication application);

} // namespace vellmo::test

#define VELLMO_TEST_MAIN(application)                                                              \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        return ::vellmo::test::runTestClasses(argc, argv, ::vellmo::test::TestApplication::application); \
    }
