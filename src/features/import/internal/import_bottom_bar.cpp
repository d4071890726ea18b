/*
 * Works out what the import bar should say and offer, then draws it. Free functions turn the
 * flow's flags and the tracks into plain values: a status, a main button state and whether
 * queueing is allowed. The widget takes such values through setStatus and setButtons, keeps them
 * for its owner to read back, and copies them onto its children. Presses travel the other way,
 * through callbacks the owner assigns to public members and the buttons look up when pressed.
 */
#include "features/import/internal/import_bottom_bar.h"

#include "engines/daw/daw_detection.h"
#include "features/import/internal/track_row.h"
#include "ui/controls/zelta_spinner.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/theme/painting.h"
#include "ui/theme/zelta_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

// Shares its square of 20 and its 2.4 with the spinner's constructor arguments. The bar shows one
// of the two at a time, at the left of the text.
class CheckMark : public QWidget {
public:
    explicit CheckMark(QWidget *parent) : QWidget(parent) { setFixedSize(20, 20); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        paintCheckGlyph(painter, QRectF(rect()), themeOf(this).colorScheme.primary, 2.4);
    }
};

} // namespace

// The press runs whatever the owner has put in `slot` by then.
std::function<void()> forwardTo(const std::function<void()> &slot) {
    // The capture refers to the caller's function object, not to a copy, so an owner may assign it
    // after the button is built. That object must outlive the returned callable, so never pass a
    // temporary. An empty one makes the press do nothing.
    return [&slot] {
        if (slot) {
            slot();
        }
    };
}

ImportBarStatus importBarStatus(bool isClassifying, bool isConvertingToMono, const InstrumentNotifier::Tracks &tracks,
                                std::size_t fileCount) {
    const auto count = [&](bool Instrument::*flag) {
        return std::count_if(tracks.begin(), tracks.end(), [flag](const auto &track) { return (*track).*flag; });
    };
    // Classification wins when both flags are set. With three tracks, two of them processed, and
    // five files added, the text reads "Processed 2 of 5 tracks...".
    if (isClassifying) {
        return {true, u"Processed %1 of %2 tracks..."_s.arg(count(&Instrument::processed)).arg(fileCount)};
    }
    if (isConvertingToMono) {
        return {true, u"Processing Stereo to Mono %1 of %2"_s.arg(count(&Instrument::hasF2m)).arg(tracks.size())};
    }
    return {false, u"All %1 files have been processed"_s.arg(tracks.size())};
}

MainButtonState mainButtonState(const MainButtonInputs &in) {
    if (!in.anyProcessed) {
        return {u"Import"_s, false, false, MainButtonAction::none};
    }
    // Neither pass may be running before a press can lead on. The label does not depend on this:
    // with a session open, routing on and a conversion running, the result is "Set routing
    // outputs" with its arrow, disabled, and the action none.
    const bool settled = !in.isClassifying && !in.isConvertingToMono;
    if (in.sessionOpen || in.sessionLoading) {
        const bool enabled = settled && !in.sessionLoading;
        const MainButtonAction action = enabled ? MainButtonAction::importOrRouting : MainButtonAction::none;
        return in.routing ? MainButtonState{u"Set routing outputs"_s, true, enabled, action}
                          : MainButtonState{u"Import"_s, false, enabled, action};
    }
    return {u"Next"_s, false, settled, settled ? MainButtonAction::sessionChooser : MainButtonAction::none};
}

bool addToQueueEnabled(const InstrumentNotifier::Tracks &tracks, bool isClassifying, bool isConvertingToMono) {
    // all_of is true for an empty range, so the emptiness test is what keeps an empty list from
    // being queued.
    return !tracks.empty() && !isClassifying && !isConvertingToMono &&
           std::all_of(tracks.begin(), tracks.end(), [](const auto &track) { return track->processed; });
}

ImportBottomBar::ImportBottomBar(QWidget *parent)
    : QWidget(parent), spinner_(new ZeltaSpinner(20, 2.4, this)), check_(new CheckMark(this)), text_(new QLabel(this)),
      clear_(new ZeltaTextButton(u"Clear"_s, ZeltaTextButtonVariant::secondary, Sizes::md,
                                 forwardTo(onClear),
                                 this)),
      addToQueue_(new ZeltaTextButton(u"Add to queue"_s, ZeltaTextButtonVariant::disabled, Sizes::md,
                                      forwardTo(onAddToQueue),
                                      this)),
      main_(new ZeltaTextButton(u"Import"_s, ZeltaTextButtonVariant::disabled, Sizes::md,
                                forwardTo(onMain),
                                this)) {
    arrow_ = lineIcon(LineIcon::forwardArrow, ZeltaTextButton::kIconSize, Qt::white);
    setFixedHeight(kHeight);
    text_->setObjectName(u"importStatus"_s);
    // Keeps QLabel from detecting rich text in the status and rendering it as markup.
    text_->setTextFormat(Qt::PlainText);
    clear_->setObjectName(u"clearButton"_s);
    addToQueue_->setObjectName(u"addToQueueButton"_s);
    main_->setObjectName(u"mainButton"_s);
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(20, 0, 20, 0);
    line->setSpacing(12);
    line->addWidget(spinner_, 0, Qt::AlignVCenter);
    line->addWidget(check_, 0, Qt::AlignVCenter);
    // The only item with a stretch factor, so the text takes the spare width and the buttons stay
    // at the right edge.
    line->addWidget(text_, 1, Qt::AlignVCenter);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(clear_, 0, Qt::AlignVCenter);
    buttons->addWidget(addToQueue_, 0, Qt::AlignVCenter);
    buttons->addWidget(main_, 0, Qt::AlignVCenter);
    line->addLayout(buttons);
    // Brings the children in line with the default values; without this both the spinner and the
    // check mark would show until the owner's first update.
    setStatus({});
    setButtons({});
}

void ImportBottomBar::setStatus(const ImportBarStatus &status) {
    status_ = status;
    spinner_->setVisible(status.working);
    check_->setVisible(!status.working);
    text_->setText(status.text);
}

void ImportBottomBar::setButtons(const ImportBarButtons &buttons) {
    buttons_ = buttons;
    addToQueue_->setVisible(buttons.addToQueueShown);
    addToQueue_->setVariant(buttons.addToQueueEnabled ? ZeltaTextButtonVariant::secondary
                                                      : ZeltaTextButtonVariant::disabled);
    main_->setLabel(buttons.main.label);
    main_->setVariant(buttons.main.enabled ? ZeltaTextButtonVariant::primary : ZeltaTextButtonVariant::disabled);
    // The empty icon matters: it removes an arrow left by an earlier "Set routing outputs" state.
    main_->setTrailingIcon(buttons.main.forwardArrow ? arrow_ : QIcon());
}

void ImportBottomBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // Read at each paint, so a changed theme takes effect with the next repaint.
    const ZeltaTheme theme = themeOf(this);
    fillRoundedRect(painter, QRectF(rect()), kRadius, theme.colorScheme.surfaceContainerHigh);
}

} // namespace kavrin
