#pragma once

#include "base/async/task_scope.h"

#include <QWidget>

#include <chrono>
#include <vector>

namespace kavrin {

class Clock;

// Pages side by side, one filling the view at a time. It slides to a page on request (300 ms,
// ease-in-out, on the run's clock) or follows a horizontal trackpad swipe and settles on a page.
// pageChanged reports the page in the middle whenever that changes, however it moved. Only pages
// in view are shown, so a page's videos start when it comes into view.
class OnboardingPageView : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSlide{300};
    // The share of a page a swipe must move to go on to the next page rather than back.
    static constexpr qreal kSwipeThreshold = 0.15;

    // Without a clock, pages change at once.
    explicit OnboardingPageView(Clock *clock, QWidget *parent = nullptr);

    void addPage(QWidget *page);
    int count() const { return int(pages_.size()); }
    QWidget *page(int index) const { return pages_.at(std::size_t(index)); }
    // Where the view stands, in pages (1.5: halfway between pages 1 and 2).
    qreal position() const { return position_; }
    // The page in the middle.
    int currentPage() const { return reported_; }
    // Starts the slide; not awaited. A newer slide or swipe takes over from where this one is.
    void animateToPage(int index);

signals:
    void pageChanged(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void setPosition(qreal position);
    void layoutPages();
    void settle();

    Clock *clock_;
    std::vector<QWidget *> pages_;
    qreal position_ = 0;
    int reported_ = 0;
    quint64 generation_ = 0;
    bool swiping_ = false;
    qreal swipeStart_ = 0;
    int wheelSteps_ = 0;
    // Its animations: they go with it.
    TaskScope scope_;
};

} // namespace kavrin
