#ifndef VERSIONPAIR_H
#define VERSIONPAIR_H

#include <cstdint>

// An FX3 program version and an FPGA configuration version, FX3 first.
struct VersionPair
{
    int32_t fx3 = 0;
    int32_t fpga = 0;
};

#endif // VERSIONPAIR_H
