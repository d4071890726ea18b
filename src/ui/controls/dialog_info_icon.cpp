#include "ui/controls/dialog_info_icon.h"

#include "ui/theme/line_icons.h"
#include "ui/theme/zelta_theme.h"

#include <QLabel>

using namespace Qt::StringLiterals;

namespace kavrin {

QWidget *dialogInfoIcon(QWidget *context, const QString &message) {
    auto *icon = new QLabel(context);
    icon->setObjectName(u"dialogInfoIcon"_s);
    constexpr int kSize = 16;
    icon->setPixmap(lineIcon(LineIcon::info, kSize, appTheme(context).secondaryLabel).pixmap(kSize, kSize));
    icon->setFixedSize(kSize, kSize);
    // Rich text, so the tooltip wraps at the width instead of running across the screen.
    icon->setToolTip(u"<table width=\"320\"><tr><td>%1</td></tr></table>"_s.arg(message.toHtmlEscaped()));
    return icon;
}

} // namespace kavrin
