#ifndef RELEASENUMBERS_H
#define RELEASENUMBERS_H

// The release as the build states it (firmware/release.json), and the
// devices the tests hold against it: the typical one, two releases below,
// and one of a later release.

#include "firmwarerelease.h"

namespace testsupport {

constexpr int releaseFx3 = Release::versions.fx3;
constexpr int releaseFpga = Release::versions.fpga;
constexpr int typicalFx3 = Release::typicalDevice.fx3;
constexpr int typicalFpga = Release::typicalDevice.fpga;
constexpr int laterFx3 = releaseFx3 + 1;
constexpr int laterFpga = releaseFpga + 1;

// As the operator reads them, FX3 twice.
inline QString releaseText()
{
    return versionText(releaseFx3, releaseFpga);
}
inline QString typicalText()
{
    return versionText(typicalFx3, typicalFpga);
}

} // namespace testsupport

#endif
