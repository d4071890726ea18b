/*
 * Keeps its state mainly in one number, the position in pages, from which the geometry and
 * visibility of the pages are worked out. Slides and swipes both move it through setPosition,
 * which clamps it, lays the pages out and reports a new middle page. A slide runs as a clock
 * callback, and raising generation_ is how a newer slide or a swipe makes it stop. When a swipe
 * ends, settle picks the page and hands over to animateToPage.
 */
#include "features/onboarding/internal/onboarding_page_view.h"

#include "base/async/task_scope.h"
#include "ui/controls/clock_animation.h"

#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace kavrin {

namespace {
// One notch of a plain mouse wheel.
constexpr int kWheelNotch = 120;
} // namespace

OnboardingPageView::OnboardingPageView(Clock *clock, QWidget *parent) : QWidget(parent), clock_(clock) {}

void OnboardingPageView::addPage(QWidget *page) {
    page->setParent(this);
    pages_.push_back(page);
    // Giving a widget a new parent hides it, so the layout pass must follow to place the page and
    // show it if it is in view.
    layoutPages();
}

void OnboardingPageView::animateToPage(int index) {
    if (index < 0 || index >= count()) {
        return;
    }
    const quint64 generation = ++generation_;
    if (clock_ == nullptr) {
        setPosition(index);
        return;
    }
    const qreal from = position_;
    scope_.start(animateOnClock(*clock_, kSlide, easeInOutCurve(), [this, generation, from, index](qreal progress) {
        if (generation_ != generation) {
            return false;
        }
        // The last step sets the index itself, so rounding cannot leave a sliver of a neighbour in
        // view.
        setPosition(progress >= 1.0 ? qreal(index) : from + (index - from) * progress);
        return true;
    }, scope_.token()));
}

void OnboardingPageView::setPosition(qreal position) {
    position_ = std::clamp(position, 0.0, qreal(std::max(0, count() - 1)));
    layoutPages();
    const int middle = int(std::lround(position_));
    if (middle != reported_) {
        reported_ = middle;
        emit pageChanged(middle);
    }
}

void OnboardingPageView::layoutPages() {
    const int w = width();
    for (int i = 0; i < count(); ++i) {
        const qreal offset = i - position_;
        QWidget *page = pages_[std::size_t(i)];
        page->setGeometry(int(std::lround(offset * w)), 0, w, height());
        // At 1.25, pages 1 (offset -0.25) and 2 (0.75) show; at exactly 1, only page 1 does.
        page->setVisible(std::abs(offset) < 1.0);
    }
}

void OnboardingPageView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    layoutPages();
}

void OnboardingPageView::settle() {
    // A swipe moves on by one page at most. From 0 to 0.2 it goes on to page 1, from 0 to 0.1 back
    // to 0; one that began mid-slide at 0.6 counts from page 1.
    const int start = int(std::lround(swipeStart_));
    const qreal moved = position_ - start;
    int target = start;
    if (moved > kSwipeThreshold) {
        target = start + 1;
    } else if (moved < -kSwipeThreshold) {
        target = start - 1;
    }
    animateToPage(std::clamp(target, 0, count() - 1));
}

void OnboardingPageView::wheelEvent(QWheelEvent *event) {
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    switch (event->phase()) {
    case Qt::ScrollBegin:
        swiping_ = true;
        ++generation_;
        swipeStart_ = position_;
        break;
    case Qt::ScrollUpdate:
        // An update without a begin still has to stop a running slide and note the start that
        // settle needs.
        if (!swiping_) {
            swiping_ = true;
            ++generation_;
            swipeStart_ = position_;
        }
        if (width() > 0) {
            // Fingers moving left (a negative delta) bring the next page in.
            const qreal dx = pixels.isNull() ? angle.x() / 8.0 : pixels.x();
            setPosition(position_ - dx / width());
        }
        break;
    case Qt::ScrollEnd:
        if (swiping_) {
            swiping_ = false;
            settle();
        }
        break;
    case Qt::ScrollMomentum:
        // The swipe has settled already; its coasting moves nothing.
        break;
    case Qt::NoScrollPhase: {
        // A wheel without phases: a page per notch sideways.
        if (std::abs(angle.x()) <= std::abs(angle.y())) {
            event->ignore();
            return;
        }
        // Small deltas add up: four of -30 make one notch and turn to the next page. What goes
        // beyond a notch is dropped.
        wheelSteps_ += angle.x();
        if (std::abs(wheelSteps_) >= kWheelNotch) {
            const int step = wheelSteps_ < 0 ? 1 : -1;
            wheelSteps_ = 0;
            animateToPage(std::clamp(currentPage() + step, 0, count() - 1));
        }
        break;
    }
    }
    event->accept();
}

} // namespace kavrin
