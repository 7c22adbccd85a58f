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

}  // namespace Corvelane::Testing
