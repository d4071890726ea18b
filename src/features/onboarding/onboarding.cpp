/*
 * Builds the first-run tour as a logo band above a sliding page view and drives both from one page
 * index. Button presses go through _goToPage, which reports to the analytics, slides the view and
 * sets the index; the view's pageChanged signal sets the same index without a report. Both paths
 * end in rebuild, which fades the logo only when the first page is entered or left. The last
 * page's button runs _finishTour, which switches the module, saves it and puts a new shell on the
 * navigator. Fades and the finish belong to scope_, while analytics calls run detached.
 */
#include "features/onboarding/onboarding.h"

#include "base/async/detached.h"
#include "base/async/errors.h"
#include "base/utils/log.h"
#include "engines/services/posthog_client.h"
#include "features/login/login_form_controls.h"
#include "features/onboarding/internal/onboarding_page_view.h"
#include "features/onboarding/internal/onboarding_tour_pages.h"
#include "features/onboarding/onboarding_needs.h"
#include "state/app_module_controller.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "ui/controls/clock_animation.h"
#include "ui/shell/error_presenter.h"
#include "ui/shell/navigator.h"
#include "ui/shell/navigator_routes.h"
#include "ui/theme/apple_hig_theme.h"
#include "ui/theme/zelta_theme.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace kavrin {

using nlohmann::ordered_json;

namespace {

// The logo, faded and its band collapsed by the owner.
class LogoBand : public QWidget {
public:
    explicit LogoBand(QWidget *parent) : QWidget(parent), logo_(wordmark(70)) {
        setAccessibleName(u"Zelta!"_s);
        setFixedHeight(Onboarding::kLogoBandHeight);
    }
    void setVisibility(qreal visibility) {
        visibility_ = visibility;
        // The layout gives the height taken from the band to the page view: at 0.5 the band is 55
        // of 110 pixels high, at 0 it takes no room.
        setFixedHeight(int(std::lround(Onboarding::kLogoBandHeight * visibility)));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        if (visibility_ <= 0) {
            return;
        }
        QPainter painter(this);
        painter.setOpacity(visibility_);
        // The logical size, because a pixmap with a device pixel ratio of 2 has twice as many
        // pixels as it covers on screen, which would put the centring off.
        const QSize size = logo_.deviceIndependentSize().toSize();
        painter.drawPixmap((width() - size.width()) / 2, (height() - size.height()) / 2, logo_);
    }

private:
    QPixmap logo_;
    qreal visibility_ = 1;
};

} // namespace

Onboarding::Onboarding(const OnboardingNeeds &needs, QWidget *parent)
    : QWidget(parent), needs_(needs), preferredModule_(u"no choice"_s) {
    setObjectName(u"Onboarding"_s);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, appTheme(this).windowBackground);
    setPalette(palette);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    logoBand_ = new LogoBand(this);
    column->addWidget(logoBand_);
    pageView_ = new OnboardingPageView(&needs_.clock, this);
    column->addWidget(pageView_, 1);

    // The number given to _tourNav must be the page's position, since its buttons go to index - 1
    // and index + 1, and kPages must equal the number of pages added here.
    pageView_->addPage(new OnboardingTourWelcomePage([this] { _goToPage(1); }, _tourNav(0)));
    pageView_->addPage(new OnboardingStartSessionPage(_tourNav(1)));
    pageView_->addPage(new OnboardingDemoSessionPage(needs_, [this] { demoDownloaded_ = true; }, _tourNav(2)));
    pageView_->addPage(new OnboardingImportTourPage(needs_, _tourNav(3)));
    pageView_->addPage(new OnboardingExportTourPage(needs_, _tourNav(4)));
    // Whatever moved the page, a swipe too: only the screen follows, no event.
    connect(pageView_, &OnboardingPageView::pageChanged, this, [this](int index) {
        currentPage_ = index;
        rebuild();
    });

    logDebug(u"Sending PostHog event: entered onboarding"_s);
    capture(u"enter onboarding"_s);
}

QWidget *Onboarding::page(int index) const { return pageView_->page(index); }

OnboardingTourNav *Onboarding::tourNav(int index) const {
    // The cast is unchecked: a page added in the constructor has to be an OnboardingTourPageShell
    // for this to hold.
    return static_cast<OnboardingTourPageShell *>(page(index))->navigationBar();
}

// Page 0 gets an empty next, as its own callback leads to page 1; pages 1 to 3 go one further and
// page 4 finishes the tour. Back on page 0 would ask for page -1, which _goToPage ignores.
OnboardingTourNav *Onboarding::_tourNav(int index) {
    std::function<void()> next;
    if (index == kPages - 1) {
        next = [this] { startOwned(scope_, needs_.errors, _finishTour()); };
    } else if (index >= 1) {
        next = [this, index] { _goToPage(index + 1); };
    }
    return new OnboardingTourNav(index, kPages, [this, index] { _goToPage(index - 1); }, std::move(next));
}

void Onboarding::_goToPage(int index) {
    if (index < 0 || index >= kPages) {
        return;
    }
    logDebug(u"Sending PostHog event: going to page"_s);
    // Sent with the zero-based target, before the slide starts: next on page 1 reports 2.
    capture(u"navigating onboarding"_s, ordered_json{{"onboarding page", index}});
    pageView_->animateToPage(index);
    // Set at once instead of waiting for the view, so the logo fades along with the slide. A later
    // pageChanged with the same index finds nothing to do in rebuild.
    currentPage_ = index;
    rebuild();
}

QCoro::Task<> Onboarding::_finishTour() {
    // A second press while the shell is on its way changes nothing.
    if (finishing_) {
        co_return;
    }
    // Cleared again only when the save fails; after a success it stays set, so the tour finishes
    // once.
    finishing_ = true;
    const OnboardingNeeds &needs = needs_;
    switchModule(needs.providers, AppModule::import);
    // Without preferences nothing is saved and the tour still finishes.
    if (const auto &preferences = needs.providers.preferences()) {
        // A failed write is shown and leaves "Finish" ready for another press.
        try {
            preferences->setValue(u"currentModule"_s, u"Import"_s);
        } catch (const std::exception &error) {
            finishing_ = false;
            // Leaves before the exit event and the new shell, so a failed press is not reported as
            // an exit. The module switched above stays switched, and another press switches to the
            // same one again.
            throw Failure(u"The tour could not be finished (%1). Free some disk space or make the settings writable, "
                          u"then press \"Finish\" again."_s.arg(errorText(error)));
        }
    }
    logDebug(u"Sending PostHog event: exit onboarding"_s);
    capture(u"exit onboarding"_s, ordered_json{{"Demo session downloaded", demoDownloaded_ ? "yes" : "skipped"},
                                               {"preferred module", preferredModule_.toStdString()}});
    // A true result also means that currentState() is not null. Replacing the routes takes the
    // tour's own away, so it has to stay the last step, with no member used after it.
    if (isMounted()) {
        needs.navigatorKey.currentState()->replaceAll(needs.shell());
    }
}

void Onboarding::rebuild() {
    // Only a change between the first page and the others matters here: going from 0 to 1 starts a
    // fade, going from 1 to 2 returns below.
    const bool shown = currentPage_ == 0;
    if (shown == logoShown_) {
        return;
    }
    logoShown_ = shown;
    const quint64 generation = ++logoGeneration_;
    // Starts from what is showing now, so turning back in mid-fade doesn't jump. From 0.4 towards
    // 1, a progress of 0.25 gives 0.4 + 0.6 * 0.25 = 0.55.
    const qreal from = logoVisibility_;
    const qreal to = shown ? 1.0 : 0.0;
    scope_.start(animateOnClock(needs_.clock, kLogoFade, QEasingCurve(QEasingCurve::Linear),
                                [this, generation, from, to](qreal progress) {
                                    // A newer fade has raised the number, so this one stops
                                    // without touching the band; otherwise the two would write
                                    // opposing values in turn.
                                    if (logoGeneration_ != generation) {
                                        return false;
                                    }
                                    setLogoVisibility(progress >= 1.0 ? to : from + (to - from) * progress);
                                    return true;
                                }, scope_.token()));
}

void Onboarding::setLogoVisibility(qreal visibility) {
    logoVisibility_ = visibility;
    // The member is a plain QWidget pointer because LogoBand is known only in this source file;
    // the constructor puts nothing else there.
    static_cast<LogoBand *>(logoBand_)->setVisibility(visibility);
}

// The lambda captures nothing and takes its arguments by value, so they live in the coroutine and
// an event can still go out after the tour is gone. The services inside the copied needs are
// references and must outlive the call.
void Onboarding::capture(const QString &event, ordered_json properties) {
    // A failed capture goes to the uncaught-error log.
    startDetached([](OnboardingNeeds needs, QString event, ordered_json properties) -> QCoro::Task<> {
        co_await needs.analytics.capture(std::move(event), std::move(properties));
    }(needs_, event, std::move(properties)));
}

bool Onboarding::isMounted() const {
    const Navigator *root = needs_.navigatorKey.currentState();
    return root != nullptr && holdsRoute(*root, this);
}

} // namespace kavrin
