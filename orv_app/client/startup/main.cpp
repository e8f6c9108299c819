/*
 * Hands the command line to runClient and returns its exit code.
 */
#include "startup/clientmain.h"

int main(int argc, char** argv)
{
    return runClient(argc, argv);
}
