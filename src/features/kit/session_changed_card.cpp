/*
 * Builds a card of an icon, a title, a message and two buttons, and paints the rounded background
 * behind them. The two callbacks move straight into the buttons and the texts into the labels, so
 * the card itself keeps no state. Nothing here hides or deletes the card after a click: that is
 * left to the callbacks.
 */
#include "features/kit/session_changed_card.h"

#include "ui/controls/centred_text.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/theme/line_icons.h"
#include "ui/theme/painting.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace kavrin {

using namespace Qt::StringLiterals;


// Passes default texts to the other constructor, so both build the same layout.
SessionChangedCard::SessionChangedCard(std::function<void()> onDismiss, std::function<void()> onRefresh,
                                       QWidget *parent)
    : SessionChangedCard(SessionChangedTexts{}, std::move(onDismiss), std::move(onRefresh), parent) {}

SessionChangedCard::SessionChangedCard(const SessionChangedTexts &texts, std::function<void()> onDismiss,
                                       std::function<void()> onRefresh, QWidget *parent)
    : QWidget(parent) {
    setObjectName(u"sessionChangedCard"_s);
    // The colours are taken once, here; a later theme change reaches the background, which
    // paintEvent() looks up anew, but not the icon or the texts.
    const ZeltaTheme theme = themeOf(parent);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(12);
    // The layout holds the card at its size hint, so a longer message makes it grow and resize()
    // from outside has no lasting effect.
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto *icon = new QLabel(this);
    icon->setPixmap(lineIcon(LineIcon::refresh, 48, theme.colorScheme.primary).pixmap(48, 48));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(centredText(u"title"_s, u"Session Changed"_s, zeltaFont(18, QFont::Bold), theme.colorScheme.onSurface,
                               this));
    column->addWidget(centredText(u"message"_s, texts.message, zeltaFont(14), theme.colorScheme.onSurfaceVariant, this));

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    // This stretch and the one after the buttons share the spare width, which keeps the pair
    // centred.
    buttons->addStretch();
    auto *dismiss = new ZeltaTextButton(u"Dismiss"_s, ZeltaTextButtonVariant::secondary, Sizes::md, std::move(onDismiss),
                                        this);
    dismiss->setObjectName(u"Dismiss"_s);
    buttons->addWidget(dismiss);
    auto *refresh = new ZeltaTextButton(texts.refreshLabel, ZeltaTextButtonVariant::primary, Sizes::md,
                                        std::move(onRefresh), this);
    // The object name follows the label, so other texts also change the name a lookup must use.
    refresh->setObjectName(texts.refreshLabel);
    buttons->addWidget(refresh);
    buttons->addStretch();
    column->addSpacing(8);
    column->addLayout(buttons);
}

void SessionChangedCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    fillRoundedRect(painter, QRectF(rect()), kRadius, themeOf(this).colorScheme.surface);
}

} // namespace kavrin
