#pragma once

#include <QByteArray>

// The application's own helper programs, found from where its executable
// is (never at a path fixed when it was built): installed, in the helpers'
// folder beside its bin folder ("../libexec/mirelo/NAME"); in a build
// folder, beside the executable. A copy of the executable on its own finds
// none.
namespace HelperPrograms {

// The path of the helper `name`, as the system names it: the first of those
// places where something of that name exists, else the installed one (which
// then fails to start, saying why). Empty when this process's executable
// cannot be told.
QByteArray path(const char *name);

} // namespace HelperPrograms
