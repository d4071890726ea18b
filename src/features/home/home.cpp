#include "features/home/home.h"

using namespace Qt::StringLiterals;

namespace kavrin {

Home::Home(AppContext &, bool needImportDialog, QWidget *parent)
    : PlaceholderPage(u"Home"_s, parent), needImportDialog_(needImportDialog) {}

} // namespace kavrin
