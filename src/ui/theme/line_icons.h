#pragma once

#include <QColor>
#include <QIcon>

#include <array>

class QPainter;
class QRectF;

namespace kavrin {

// Every line icon of the app, drawn rather than loaded so that each takes any colour and size.
// Most are drawn on a 24-unit grid scaled into their box; the few whose strokes keep one width
// at any size say so.
enum class LineIcon {
    // The sidebar, the app bar and the menus.
    importTray, share, moreVertical, account, manual, lightbulb, bug, tour, logOut, sliders,
    chevronDown, chevronRight, chevronLeft, refresh, info, undo, edit, moveUp, trash,
    // The prints table and the command footer. The two track icons stand for one file per track
    // and one file per print.
    star, starFilled, warning, individualTracks, multipleTracks, arrowForward,
    // The settings screens.
    gear, folder, plus,
    // The queue panels.
    restart, close, printer, queueFolder, route,
    // The arrow from a file to the track it becomes, and the same arrow turned back; its stroke
    // grows with the box.
    forwardArrow, backArrow,
    // The export settings page: strokes 1.4 px wide at any size.
    thinTrash, grip, thinBack, thinFolder, thinPlus,
    // The search field and the library's clear and close buttons: strokes 1.6 px wide.
    fieldSearch, fieldClear, cross,
    // A class's keyword row: the delete button, strokes 1.3 px wide.
    rowTrash,
    // The session chooser's tiles, drawn for a 20 px box with strokes 1.6 px wide.
    tileCheck, tileFolder, tilePlus, tilePrinter, tileInput,
};

inline constexpr std::array kAllLineIcons = {
    LineIcon::importTray,  LineIcon::share,          LineIcon::moreVertical,   LineIcon::account,
    LineIcon::manual,      LineIcon::lightbulb,      LineIcon::bug,            LineIcon::tour,
    LineIcon::logOut,      LineIcon::sliders,        LineIcon::chevronDown,    LineIcon::chevronRight,
    LineIcon::chevronLeft, LineIcon::refresh,        LineIcon::info,           LineIcon::undo,
    LineIcon::edit,        LineIcon::moveUp,         LineIcon::trash,          LineIcon::star,
    LineIcon::starFilled,  LineIcon::warning,        LineIcon::individualTracks, LineIcon::multipleTracks,
    LineIcon::arrowForward, LineIcon::gear,          LineIcon::folder,         LineIcon::plus,
    LineIcon::restart,     LineIcon::close,          LineIcon::printer,        LineIcon::queueFolder,
    LineIcon::route,       LineIcon::forwardArrow,   LineIcon::backArrow,      LineIcon::thinTrash,
    LineIcon::grip,        LineIcon::thinBack,       LineIcon::thinFolder,     LineIcon::thinPlus,
    LineIcon::fieldSearch, LineIcon::fieldClear,     LineIcon::cross,          LineIcon::rowTrash,
    LineIcon::tileCheck,   LineIcon::tileFolder,     LineIcon::tilePlus,       LineIcon::tilePrinter,
    LineIcon::tileInput,
};

// Drawn once per look, size and screen density and copied after, where the box lies on whole pixels.
void paintLineIcon(QPainter &painter, LineIcon icon, const QRectF &box, const QColor &color);
// The same icon stroked anew, as paintLineIcon draws it the first time.
void strokeLineIcon(QPainter &painter, LineIcon icon, const QRectF &box, const QColor &color);
// The icon `size` px square, drawn at twice the density so it stays sharp on a dense screen.
QIcon lineIcon(LineIcon icon, int size, const QColor &color);

} // namespace kavrin
