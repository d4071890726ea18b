/*
 * Sets up the home page with its app bar as header and keeps the import dialog flag for callers to
 * read.
 */
#include "features/home/home.h"

#include "shared/shell/zelta_app_bar.h"

using namespace Qt::StringLiterals;

namespace kavrin {

Home::Home(AppContext &context, bool needImportDialog, QWidget *parent)
    : PlaceholderPage(u"Home"_s, parent), needImportDialog_(needImportDialog) {
    setHeader(new ZeltaAppBar(context, true, false, false, this));
}

} // namespace kavrin
