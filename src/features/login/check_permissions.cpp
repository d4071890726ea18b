/*
 * Passes its name to the base page and leaves the context unused.
 */
#include "features/login/check_permissions.h"

using namespace Qt::StringLiterals;

namespace kavrin {

CheckPermissions::CheckPermissions(AppContext &, QWidget *parent)
    : PlaceholderPage(u"CheckPermissions"_s, parent) {}

} // namespace kavrin
