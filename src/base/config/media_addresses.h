#pragma once

#include <QString>

namespace kavrin {

// The tour's files on the maker's media storage: the build's media base address followed by the
// file's name (already as it goes into the address).
QString mediaAddress(const QString &fileName);

namespace media {
inline constexpr auto proToolsImportVideo = "ProTools_Import_Onboarding.mp4";
inline constexpr auto logicProImportVideo = "LogicPro_Import_onboarding.mp4";
inline constexpr auto proToolsExportVideo = "ProTools_Export_Onboarding.mp4";
inline constexpr auto logicProExportVideo = "LogicPro_Export_onboarding.mp4";
inline constexpr auto demoProject = "Test%20material.zip";
} // namespace media

} // namespace kavrin
