// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Application.h"

// Hands the arguments on; runApplication()'s result becomes the exit status.
int main(int argc, char** argv)
{
    return Corvelane::App::runApplication(argc, argv);
}
