#pragma once

#include "models/batch/zelta_session.h"
#include "state/provider_container.h"

#include <QCoroTask>
#include <QString>

namespace kavrin {

// Reads the path of the open Logic Pro project into the session info and makes its folder the
// export location. A failed script is logged and changes nothing; never fails for it.
QCoro::Task<> getLogicProjectPath(ProviderContainer &ref);

// "file:///Users/me/My%20Song.logicx/" gives "/Users/me/My Song.logicx".
QString logicProjectPathOf(const QString &documentUrl);
// The path without its last "/"-separated part.
QString projectFolderOf(const QString &path);

QString logicProjectPathScript();

// What the DAW shows: Pro Tools' session path, Logic Pro's project name; empty when none is read.
QCoro::Task<QString> shownSession(ProviderContainer &ref, Daw daw);

} // namespace kavrin
