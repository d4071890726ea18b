/*
 * Keeps both links for its accessors, passes its name to the base page and leaves the context
 * unused.
 */
#include "features/login/check_update.h"

using namespace Qt::StringLiterals;

namespace kavrin {

CheckUpdate::CheckUpdate(AppContext &, QString siliconLink, QString intelLink, QWidget *parent)
    : PlaceholderPage(u"CheckUpdate"_s, parent), siliconLink_(std::move(siliconLink)),
      intelLink_(std::move(intelLink)) {}

} // namespace kavrin
