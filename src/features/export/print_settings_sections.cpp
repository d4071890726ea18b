/*
 * Stores the inputs of two print settings sections; their rebuild() bodies are empty, so calling
 * them changes nothing on screen.
 */
#include "features/export/print_settings_card.h"

namespace kavrin {

// The context is kept by reference here and in the section below, so it must outlive both widgets.
PrintAudioFormatSection::PrintAudioFormatSection(AppContext &access, std::function<void()> refresh, QWidget *parent)
    : QWidget(parent), access_(access), refresh_(std::move(refresh)) {}

void PrintAudioFormatSection::rebuild() {}

PrintFileSettingsSection::PrintFileSettingsSection(AppContext &access, std::function<void()> refresh,
                                                   bool canChangeMaster, bool hasMutePrint, QWidget *parent)
    : QWidget(parent), access_(access), refresh_(std::move(refresh)), canChangeMaster_(canChangeMaster),
      hasMutePrint_(hasMutePrint) {}

void PrintFileSettingsSection::rebuild() {}

} // namespace kavrin
