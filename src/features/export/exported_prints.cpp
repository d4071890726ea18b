#include "features/export/exported_prints.h"

#include "shared/controls/zelta_text_button.h"
#include "shared/shell/navigator.h"
#include "shared/shell/zelta_app_bar.h"

#include <QLayout>

using namespace Qt::StringLiterals;

namespace kavrin {

ExportedPrints::ExportedPrints(AppContext &context, bool queueMode, QWidget *parent)
    : PlaceholderPage(u"ExportedPrints"_s, parent), queueMode_(queueMode) {
    setHeader(new ZeltaAppBar(context, true, true, true, this));
    // Without a way back the placeholder would hold the user on it.
    auto *back = new ZeltaTextButton(u"Back"_s, ZeltaTextButtonVariant::secondary, Sizes::sm, [this] {
        if (Navigator *navigator = navigatorOf(this)) {
            navigator->pop();
        }
    }, this);
    back->setObjectName(u"Back"_s);
    layout()->addWidget(back);
    layout()->setAlignment(back, Qt::AlignCenter);
}

} // namespace kavrin
