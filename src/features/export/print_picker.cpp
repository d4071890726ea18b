/*
 * Stores what the picker is given and adds no child widgets of its own.
 */
#include "features/export/print_picker.h"

#include "core/models/export/print_model.h"

namespace kavrin {

// The context is held by reference and must outlive the widget, while the shared pointer keeps the
// print alive as long as the picker exists.
StickyHeadersListScreen::StickyHeadersListScreen(AppContext &access, std::shared_ptr<PrintModel> print,
                                                 bool isNewPrint, std::function<void()> onChanged, QWidget *parent)
    : QWidget(parent), access_(access), print_(std::move(print)), isNewPrint_(isNewPrint),
      onChanged_(std::move(onChanged)) {}

void setCategoriesFromTracksExternal(AppContext &access, const std::shared_ptr<PrintModel> &print) {
    Q_UNUSED(access);
    Q_UNUSED(print);
}

void setCategoriesColorBasedOnTracksExternal(AppContext &access, const std::shared_ptr<PrintModel> &print) {
    Q_UNUSED(access);
    Q_UNUSED(print);
}

} // namespace kavrin
