#pragma once

#include "ui/shell/popup_backdrop.h"

#include <QCoroTask>
#include <QString>

namespace kavrin {

struct AppContext;
class NavigatorKey;

inline constexpr char setProToolsToEnglishTitle[] = "Set Pro Tools to English";

// The body, its two paragraphs separated by an empty line.
QString setProToolsToEnglishBody();

// The warning as a pop-up: a rounded card with the title, the body and "OK", which closes it; a
// click outside the card closes it too.
class ProToolsEnglishDialog : public PopupBackdrop {
    Q_OBJECT
public:
    static constexpr int kTextWidth = 460;
    static constexpr int kFontSize = 14;
    static constexpr int kPadding = 24;
    static constexpr qreal kRadius = 10;

    explicit ProToolsEnglishDialog(QWidget *parent = nullptr);
};

// Shows "Set Pro Tools to English" over the current view through the root navigator and completes
// once it is closed (its "OK", or a click outside it). Completes at once without a root navigator.
QCoro::Task<> showProToolsEnglishDialog(AppContext &context);
QCoro::Task<> showProToolsEnglishDialog(NavigatorKey &root);

} // namespace kavrin
