// The shell functions of scripts/lib/demo.sh, which set up the demo: its sample mailbox, its
// settings file and the stored password form.
#pragma once

#include <QByteArray>
#include <QStringList>

namespace vellmo::test {

// Runs one function of scripts/lib/demo.sh with its arguments, e.g.
// {"vellmo_demo_mailbox", dir}. Returns its standard output (empty, not null, when it printed
// nothing), or a null array when it fails; the reason then goes to the test log.
QByteArray RunDemoLibrary(const QStringList &arguments);

} // namespace vellmo::test
