#pragma once

#include <QCoroTask>

namespace kavrin {

struct AppContext;

// The Samply library: a login panel without a stored token, otherwise the user's projects to pick
// the print run's upload target from. Opens on the root navigator and completes when it closes;
// the choice reaches the export model only on "Confirm".
QCoro::Task<> showSamplyFilesystem(AppContext &access);

} // namespace kavrin
