#pragma once

#include <QString>

namespace kavrin {

// The tour's files on the maker's media storage: the build's media base address followed by the
// file's name (already as it goes into the address). `standIn` (Endpoints::standInMedia) replaces
// the base when it is a loopback http(s) address; any other is ignored.
QString mediaAddress(const QString &fileName, const QString &standIn = {});

namespace media {
inline constexpr auto proToolsImportVideo = "ProTools_Import_Onboarding.mp4";
inline constexpr auto logicProImportVideo = "LogicPro_Import_onboarding.mp4";
inline constexpr auto proToolsExportVideo = "ProTools_Export_Onboarding.mp4";
inline constexpr auto logicProExportVideo = "LogicPro_Export_onboarding.mp4";
inline constexpr auto demoProject = "Test%20material.zip";
} // namespace media

} // namespace kavrin
