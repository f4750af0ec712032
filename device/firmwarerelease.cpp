/*
 * Maps reported firmware numbers to version pairs through Release::table, formats pairs as text,
 * builds the image paths, and compares a device's current pair with its target. reportedVersions
 * and deviceVersionText share one rule: an FX3 number above the release's with no table row
 * belongs to a device of a later release, and it is carried with an FPGA version of 0.
 */
#include "firmwarerelease.h"

#include "deviceinfo.h"

#include <cstdio>

namespace {

std::string formatPath(const char *format, int32_t version)
{
    char buffer[256] = {};
    // snprintf cuts anything past 255 characters and always ends the buffer with a zero byte.
    std::snprintf(buffer, sizeof buffer, format, static_cast<int>(version));
    return std::string(buffer);
}

} // namespace

QString Release::folderName()
{
    return QStringLiteral("firmware");
}

VersionPair fpgaVersionFor(int32_t reportedFirmwareVersion)
{
    for (const VersionPair &row : Release::table) {
        if (row.fx3 == reportedFirmwareVersion)
            return row;
    }
    // A number missing from the table gives {0, 0}.
    return {0, 0};
}

VersionPair reportedVersions(int32_t reportedFirmwareVersion)
{
    // With the release's FX3 at 5, a report of 7 that has no row gives {7, 0}, while a report of 3
    // that has no row gives {0, 0}.
    if (reportedFirmwareVersion > Release::versions.fx3 && fpgaVersionFor(reportedFirmwareVersion).fx3 == 0)
        return {reportedFirmwareVersion, 0};
    return fpgaVersionFor(reportedFirmwareVersion);
}

QString deviceVersionText(int32_t fx3Version, int32_t fpgaVersion)
{
    if (fx3Version > Release::versions.fx3 && fpgaVersion == 0)
        return QString::number(fx3Version);
    return versionText(fx3Version, fpgaVersion);
}

QString versionText(int32_t fx3Version, int32_t fpgaVersion)
{
    return QString::asprintf("%d.%d.%d", static_cast<int>(fx3Version),
                             static_cast<int>(fx3Version), static_cast<int>(fpgaVersion));
}

std::string fx3ImagePath(VersionPair target)
{
    return formatPath("./firmware/ORV-Cypress-v%d.img", target.fx3);
}

std::string fpgaImagePath(VersionPair target)
{
    return formatPath("./firmware/ORV-FPGA-v%d.rbf", target.fpga);
}

VersionVerdict compareVersions(const DeviceInfo &info)
{
    // DeviceNewer is tested first, so a target older on either part wins, even when the other part
    // is newer.
    if (info.targetFx3Version < info.fx3Version || info.targetFpgaVersion < info.fpgaVersion)
        return VersionVerdict::DeviceNewer;
    if (info.targetFx3Version > info.fx3Version || info.targetFpgaVersion > info.fpgaVersion)
        return VersionVerdict::UpdateNeeded;
    return VersionVerdict::Current;
}
