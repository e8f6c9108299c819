// SealVerify: verifies the watermarks of exported recordings and snapshots,
// and plays them.
#include "sealverifyapp.h"

int main(int argc, char** argv)
{
    return sealverifyapp::run(argc, argv);
}
