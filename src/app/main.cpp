/*
 * Passes the arguments to studio startup and returns its exit code.
 */
#include "app/Startup.h"

int main(int argc, char** argv)
{
    return pw::RunPagewrightStudio(argc, argv);
}
