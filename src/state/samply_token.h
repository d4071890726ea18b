#pragma once

#include "state/provider_container.h"

#include <QString>

namespace kavrin {

// The Samply token is kept in the secret store under this key, never in the preferences.
QString samplyTokenKey();

// Counts the changes of the Samply token in this run. The Samply project list watches it and
// fetches the projects again with the new token whenever it moves.
extern const ValueProvider<int> samplyTokenRevisionProvider;

} // namespace kavrin
