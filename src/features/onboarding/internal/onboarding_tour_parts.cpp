/*
 * Draws and lays out the pieces the tour pages share: the navigation bar with its dots, the page
 * frame, the DAW toggle and the picture view. A page is put together from widgets made by the
 * caller, which the layouts here adopt as children. The bar and the toggle only pass clicks to the
 * callbacks given to them; the owner decides which page or DAW follows. Dots and card read the
 * theme at each paint, while the subtitle and the chevrons take their colours at construction.
 */
#include "features/onboarding/internal/onboarding_tour_parts.h"

#include "ui/controls/zelta_segmented_control.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/theme/apple_hig_theme.h"
#include "ui/theme/line_icons.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>
#include <QTransform>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

constexpr int kDot = 8;
constexpr int kDotGap = 10;
constexpr qreal kCardRadius = 10;

// A chevron pointing left (degrees 90) or right (-90), turned from the shell's chevron-down.
QIcon chevronIcon(qreal degrees, const QColor &color) {
    const QPixmap down = lineIcon(LineIcon::chevronDown, ZeltaTextButton::kIconSize, color)
                             .pixmap(ZeltaTextButton::kIconSize * 2);
    // Angles turn clockwise here, as y grows downwards, so 90 takes a chevron from down to left.
    // The pixmap is asked for at twice the icon size to keep the turned strokes sharp.
    return QIcon(down.transformed(QTransform().rotate(degrees), Qt::SmoothTransformation));
}

// A row of dots, with the current page's in the primary label colour. Pages count from 0, so index
// 0 of 5 gets the accessible name "Page 1 of 5".
class PageDots : public QWidget {
public:
    PageDots(int current, int total, QWidget *parent) : QWidget(parent), current_(current), total_(total) {
        setFixedHeight(kDot + 4);
        setAccessibleName(u"Page %1 of %2"_s.arg(current + 1).arg(total));
    }
    QSize sizeHint() const override { return {total_ * kDot + (total_ - 1) * kDotGap, kDot + 4}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const AppleHigTheme theme = appTheme(this);
        // Five dots span 5 * 8 + 4 * 10 = 80; in a width of 200 the first starts at 60 and the
        // next at 78.
        const int span = total_ * kDot + (total_ - 1) * kDotGap;
        int x = (width() - span) / 2;
        for (int i = 0; i < total_; ++i) {
            painter.setBrush(i == current_ ? theme.primaryLabel : theme.tertiaryLabel);
            painter.drawEllipse(QRectF(x, (height() - kDot) / 2.0, kDot, kDot));
            x += kDot + kDotGap;
        }
    }

private:
    int current_;
    int total_;
};

class CardFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppleHigTheme theme = appTheme(this);
        painter.setPen(QPen(theme.separatorSoft, 1));
        painter.setBrush(theme.sidebarBackground);
        // A pen one pixel wide runs along the middle of its path, so the half-pixel inset keeps
        // the whole line inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
    }
};

QLabel *centredLabel(const QString &text, QFont font, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(font);
    return label;
}

} // namespace

// Takes a page index from 0. Each end is a fixed-width widget that is added even without a button,
// so only its content varies and the dots get the width between.
OnboardingTourNav::OnboardingTourNav(int currentPage, int totalPages, std::function<void()> previous,
                                     std::function<void()> next, QWidget *parent)
    : QWidget(parent), currentPage_(currentPage) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 12, 0, 0);
    const ZeltaTheme theme = themeOf(this);

    auto *left = new QWidget(this);
    left->setFixedWidth(kSideWidth);
    auto *leftLayout = new QHBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    if (currentPage >= 1) {
        previous_ = new ZeltaTextButton(u"Previous"_s, ZeltaTextButtonVariant::secondary, Sizes::md2lg,
                                        std::move(previous), left);
        previous_->setIcon(chevronIcon(90, buttonLook(ZeltaTextButtonVariant::secondary, theme).label));
        leftLayout->addWidget(previous_, 0, Qt::AlignLeft | Qt::AlignVCenter);
    }
    row->addWidget(left);

    row->addWidget(new PageDots(currentPage, totalPages, this), 1);

    auto *right = new QWidget(this);
    right->setFixedWidth(kSideWidth);
    auto *rightLayout = new QHBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    // An empty next action means no button, so the test has to come before the action is moved
    // away. Of five pages, index 4 is the last and gets "Finish" without a chevron.
    if (next) {
        const bool last = currentPage == totalPages - 1;
        next_ = new ZeltaTextButton(last ? u"Finish"_s : u"Next"_s, ZeltaTextButtonVariant::primary, Sizes::md2lg,
                                    std::move(next), right);
        if (!last) {
            next_->setTrailingIcon(chevronIcon(-90, buttonLook(ZeltaTextButtonVariant::primary, theme).label));
        }
        rightLayout->addWidget(next_, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
    row->addWidget(right);
}

// The body and the navigation bar must not be null, while the action and the subtitle may be left
// out. The layouts make the given widgets children of the page or its content, so they are deleted
// with it. The body has the column's only stretch and takes the height the other rows leave.
OnboardingTourPageShell::OnboardingTourPageShell(const QString &title, QWidget *body, std::optional<QString> subtitle,
                                                 QWidget *action, bool card, OnboardingTourNav *navigationBar,
                                                 QWidget *parent)
    : QWidget(parent), body_(body), nav_(navigationBar) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(40, 16, 40, 24);
    outer->setSpacing(0);

    QWidget *content = card ? new CardFrame(this) : new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(card ? 24 : 0, card ? 20 : 0, card ? 24 : 0, card ? 20 : 0);
    column->setSpacing(14);

    title_ = centredLabel(title, zeltaFont(30, QFont::Black), content);
    // An empty title keeps its row.
    title_->setMinimumHeight(title_->fontMetrics().height());
    column->addWidget(title_);
    if (action != nullptr) {
        column->addWidget(action, 0, Qt::AlignHCenter);
    }
    column->addWidget(body, 1);
    if (subtitle) {
        subtitle_ = centredLabel(*subtitle, zeltaFont(13), content);
        QPalette palette = subtitle_->palette();
        palette.setColor(QPalette::WindowText, appTheme(this).secondaryLabel);
        subtitle_->setPalette(palette);
        column->addWidget(subtitle_);
    }
    outer->addWidget(content, 1);
    navigationBar->setParent(this);
    outer->addWidget(navigationBar);
}

OnboardingDawToggle::OnboardingDawToggle(bool logicPro, std::function<void(bool)> onChanged, QWidget *parent)
    : QWidget(parent) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    control_ = new ZeltaSegmentedControl({u"Pro Tools"_s, u"Logic Pro"_s}, logicPro ? 1 : 0,
                                         ZeltaSegmentedControl::kDefaultWidth, ZeltaSegmentedControl::kDefaultHeight,
                                         this);
    // Index 1 is Logic Pro, following the order of the labels above. The starting selection and
    // setLogicPro use the same mapping, so a new order must change all three.
    connect(control_, &ZeltaSegmentedControl::changed, this,
            [onChanged = std::move(onChanged)](int index) { onChanged(index == 1); });
    row->addWidget(control_, 0, Qt::AlignCenter);
}

void OnboardingDawToggle::setLogicPro(bool logicPro) { control_->setSelectedIndex(logicPro ? 1 : 0); }

OnboardingPicture::OnboardingPicture(const QString &resource, QWidget *parent) : QWidget(parent), resource_(resource) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(160, 90);
}

// Renders the resource anew for each paint, so vector shapes stay sharp at any size. One that does
// not load leaves the widget empty.
void OnboardingPicture::paintEvent(QPaintEvent *) {
    QSvgRenderer renderer(resource_);
    if (!renderer.isValid()) {
        return;
    }
    // A 640 x 360 picture in a view of 800 x 600 grows to 800 x 450 and starts at y 75.
    const QSizeF fitted = QSizeF(renderer.defaultSize()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, target);
}

} // namespace kavrin
