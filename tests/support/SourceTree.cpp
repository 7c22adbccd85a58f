#include "tests/support/SourceTree.h"

#include "BuildPaths.h"

namespace Corvelane::Testing {

std::string sourceDir()
{
    return CORVELANE_SOURCE_DIR;
}

std::string programPath()
{
    return CORVELANE_PROGRAM;
}

std::string xServerRun()
{
    return "'" + sourceDir() + "/tests/support/x-server-run.sh'";
}

}  // namespace Corvelane::Testing
