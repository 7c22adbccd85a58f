#include "app/Application.h"

int main(int argc, char** argv)
{
    return Corvelane::App::runApplication(argc, argv);
}
