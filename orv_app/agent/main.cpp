/*
 * Hands the command line to the service object and returns its exit code.
 */
#include "orvproservice.h"

int main(int argc, char** argv)
{
    OrvProService service(argc, argv);
    return service.exec();
}
