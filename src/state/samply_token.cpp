/*
 * Holds the Samply token's storage key and its change counter, starting at zero.
 */
#include "state/samply_token.h"

namespace kavrin {

QString samplyTokenKey() { return QStringLiteral("samply_token"); }

const ValueProvider<int> samplyTokenRevisionProvider("samplyTokenRevisionProvider", 0);

} // namespace kavrin
