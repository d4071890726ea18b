#pragma once

#include <QCoroTask>

class QWidget;

namespace kavrin {

struct AppContext;

// Prints made from the DAW's track selection by the Export screen's system-wide hot keys. Each adds
// one print to the export model and confirms it in a desktop notification that closes after 2 s.
// A failing DAW read ends the shortcut without a print and reaches the caller.

// Pro Tools, grouped: the selected tracks soloed (or muted: everything else is printed).
QCoro::Task<> createCustomPrintFromShortcut(QWidget *anchor, AppContext &context, bool isSetSoloExport = true);
// Logic Pro, grouped.
QCoro::Task<> createCustomPrintFromShortcutLogic(QWidget *anchor, AppContext &context, bool isSetSoloExport = true);
// Pro Tools, one file per track; a single routing folder gives the tracks inside it.
QCoro::Task<> createCustomPrintFromShortcutMultipleFiles(QWidget *anchor, AppContext &context);
// Logic Pro, one file per track.
QCoro::Task<> createCustomPrintFromShortcutMultipleFilesLogic(QWidget *anchor, AppContext &context);

} // namespace kavrin
