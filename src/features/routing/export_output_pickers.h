#pragma once

#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace kavrin {

class ExportCategory;
class NavigatorKey;
class ProviderContainer;

// A category's source as its picker shows it: the first 16 characters and "..." when longer.
QString shortOutputLabel(const QString &displayName);

// The drop-down of an export category's routing source, over the export output list. Opening it
// reads that list from the DAW when it is empty, its dialogs over the `root` navigator; the open
// menu shows a failure of that read. A choice writes the category's route output without a
// notification, then runs `rebuild`, the caller's own refresh.
QWidget *selectOutputCategory(QWidget *anchor, ProviderContainer &providers, NavigatorKey &root,
                              std::shared_ptr<ExportCategory> category, std::function<void()> rebuild);

// The drop-down of the export settings' mix source (ExportDataModel::routeOutput). Opening it reads
// the export list only while import routing is off and the list is empty. Follows the export
// settings; a choice writes the mix source without a notification, then runs `rebuild`.
QWidget *selectMixSourcePrint(QWidget *anchor, ProviderContainer &providers, std::function<void()> rebuild);

} // namespace kavrin
