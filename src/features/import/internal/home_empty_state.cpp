/*
 * Builds the parts of the empty Import screen: a scrolling picture of placeholder rows, a bar with
 * a disabled button, and the call to action. The call to action paints a backdrop in the
 * scaffold's colour, measured from its visible children, so that it can lie over the rows and stay
 * readable. Its state is read once, while it is built; a change of state takes a newly built box.
 */
#include "features/import/internal/home_empty_state.h"

#include "ui/controls/centred_text.h"
#include "ui/controls/zelta_spinner.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/zelta_app_bar.h"
#include "ui/theme/painting.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

// Two placeholder boxes with a forward arrow between them.
class SkeletonRow : public QWidget {
public:
    static constexpr int kBoxHeight = 100;
    static constexpr qreal kRadius = 7;
    static constexpr int kArrowSpace = 48;

    explicit SkeletonRow(QWidget *parent) : QWidget(parent) { setFixedHeight(kBoxHeight); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor box(0, 0, 0, 0x42);
        // The boxes share what the arrow's space leaves: at a width of 448 each is 200 wide, at 0
        // and at 248, with the arrow centred on 224.
        const qreal boxWidth = (width() - kArrowSpace) / 2.0;
        fillRoundedRect(painter, QRectF(0, 0, boxWidth, kBoxHeight), kRadius, box);
        fillRoundedRect(painter, QRectF(boxWidth + kArrowSpace, 0, boxWidth, kBoxHeight), kRadius, box);

        const QPointF centre(boxWidth + kArrowSpace / 2.0, kBoxHeight / 2.0);
        QPainterPath arrow;
        // Two strokes in one path: the shaft, 18 long, then the head, drawn as one line through
        // the tip so that its corner gets the round join.
        arrow.moveTo(centre + QPointF(-9, 0));
        arrow.lineTo(centre + QPointF(9, 0));
        arrow.moveTo(centre + QPointF(2, -7));
        arrow.lineTo(centre + QPointF(9, 0));
        arrow.lineTo(centre + QPointF(2, 7));
        painter.setPen(QPen(themeOf(this).colorScheme.onSurfaceVariant, 2, Qt::SolidLine, Qt::RoundCap,
                            Qt::RoundJoin));
        painter.drawPath(arrow);
    }
};

// The call to action's box: it clears the placeholder rows under its button and texts, so no arrow
// or box edge runs through them.
class CallToActionBox : public QWidget {
public:
    static constexpr int kPadding = kCallToActionPadding;
    static constexpr qreal kRadius = 16;

    using QWidget::QWidget;

protected:
    // Measured again on each paint, so the backdrop follows the layout and any child shown or
    // hidden. Widgets placed through a nested layout count too, as they are still direct children
    // of the box.
    void paintEvent(QPaintEvent *) override {
        // What shows of each child: a label's text, not the width of its line.
        QRect content;
        for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (!child->isVisible()) {
                continue;
            }
            QRect shown = child->geometry();
            // An unwrapped label may be as wide as the column, so its text is measured and taken
            // to be centred: in a label 400 wide at x 0, a text of 120 gives a strip from 139. A
            // wrapped label counts with its whole geometry.
            if (const auto *label = qobject_cast<QLabel *>(child); label != nullptr && !label->wordWrap()) {
                const int text = label->fontMetrics().horizontalAdvance(label->text());
                shown = QRect(shown.center().x() - text / 2, shown.top(), text, shown.height());
            }
            content |= shown;
        }
        // Without this, the padding would grow an empty rectangle into a small patch with nothing
        // on it.
        if (content.isEmpty()) {
            return;
        }
        QPainter painter(this);
        // Content of 200 by 60 gets a backdrop of 228 by 88. The layout leaves that room above and
        // below only; at the sides, content as wide as the box has its padding clipped.
        fillRoundedRect(painter, QRectF(content.adjusted(-kPadding, -kPadding, kPadding, kPadding)), kRadius,
                        themeOf(this).scaffoldBackground);
    }
};

} // namespace

QWidget *buildSkeleton(QWidget *parent) {
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(u"skeleton"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    // Only a picture: Tab passes it by.
    scroll->setFocusPolicy(Qt::NoFocus);
    // Lets the rows take the viewport's width, from which each SkeletonRow works out its boxes.
    scroll->setWidgetResizable(true);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    auto *rows = new QWidget;
    rows->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(rows);
    // The rows start where the app bar's session label does.
    column->setContentsMargins(ZeltaAppBar::kLeadingInset, 20, ZeltaAppBar::kLeadingInset, 20);
    column->setSpacing(16);
    // Five rows of 100, four gaps of 16 and the margins come to 604 in height; a lower view
    // scrolls.
    for (int row = 0; row < 5; ++row) {
        column->addWidget(new SkeletonRow(rows));
    }
    // Takes up spare height, so the rows stay together at the top.
    column->addStretch();
    // Comes after the layout is set, as QScrollArea needs to show the contents properly, and hands
    // it ownership of the rows, which were made without a parent.
    scroll->setWidget(rows);
    return scroll;
}

const QString EmptyImportBar::kStatusText = u"Ready to process audio files"_s;

EmptyImportBar::EmptyImportBar(QWidget *parent) : QWidget(parent) {
    setObjectName(u"emptyImportBar"_s);
    // 72 in all: 70 for the contents and 2 for the line that paintEvent() draws along the top. The
    // layout's top margin keeps the contents off that line.
    setFixedHeight(kHeight + kSeparator);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, kSeparator, 20, 0);
    QLabel *status = centredText(u"importingStatus"_s, kStatusText, zeltaFont(14), appTheme(this).secondaryLabel, this);
    status->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    row->addWidget(status);
    row->addStretch();
    auto *import = new ZeltaTextButton(u"Import"_s, ZeltaTextButtonVariant::disabled, Sizes::md, {}, this);
    import->setObjectName(u"Import"_s);
    row->addWidget(import);
}

void EmptyImportBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width(), kSeparator), appTheme(this).opaqueSeparator);
}

QWidget *buildCallToAction(const CallToActionState &state, std::function<void()> onImport, QWidget *parent) {
    const ZeltaTheme theme = themeOf(parent);
    auto *box = new CallToActionBox(parent);
    box->setObjectName(u"callToAction"_s);
    auto *column = new QVBoxLayout(box);
    // Room for the box's backdrop around the texts.
    column->setContentsMargins(0, CallToActionBox::kPadding, 0, CallToActionBox::kPadding);
    column->setSpacing(10);
    // Until the server runs, the box ends with the spinner and its text: onImport is dropped
    // without being connected, and the language warning is left out even if asked for.
    if (!state.isServerRunning) {
        auto *row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(new ZeltaSpinner(20, 2, box));
        row->addSpacing(10);
        auto *loading = centredText(u"loading"_s, u"Kavrin is loading..."_s, zeltaFont(20), theme.colorScheme.onSurface, box);
        row->addWidget(loading);
        row->addStretch();
        column->addLayout(row);
        return box;
    }
    auto *import =
        new ZeltaTextButton(u"Import audio files"_s, ZeltaTextButtonVariant::primary, Sizes::lg, std::move(onImport), box);
    import->setObjectName(u"Import audio files"_s);
    // Centred, the button keeps its own width instead of filling the column; the backdrop goes by
    // its geometry and would otherwise stretch with it.
    column->addWidget(import, 0, Qt::AlignHCenter);
    column->addWidget(centredText(u"dragHint"_s, u"or drag your files here"_s, zeltaFont(13), theme.colorScheme.onSurface, box));
    if (state.warnNotEnglish) {
        QLabel *warning = centredText(u"notEnglishWarning"_s, QString::fromUtf8(kNotEnglishWarning), zeltaFont(13),
                                      appTheme(parent).secondaryLabel, box);
        // Wrapping keeps the long sentence from forcing the box wide. It also makes
        // CallToActionBox count the label's full width, so the backdrop is wider while the warning
        // shows.
        warning->setWordWrap(true);
        column->addWidget(warning);
    }
    return box;
}

} // namespace kavrin
