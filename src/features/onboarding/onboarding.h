#pragma once

#include "base/async/task_scope.h"
#include "features/onboarding/onboarding_needs.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <chrono>

namespace kavrin {

class OnboardingPageView;
class OnboardingTourNav;

// The first-run tour: five pages in a sliding view under the app's logo (shown on the first page
// only). Buttons move a page and report it to the analytics; a swipe moves one and reports
// nothing. "Finish" on the last page shows the Import module in a new shell, alone on the root
// navigator; when the module can't be saved it says so and stays, ready to be pressed again.
class Onboarding : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPages = 5;
    static constexpr std::chrono::milliseconds kLogoFade{200};
    static constexpr int kLogoBandHeight = 110;

    explicit Onboarding(const OnboardingNeeds &needs, QWidget *parent = nullptr);

    int currentPage() const { return currentPage_; }
    bool demoDownloaded() const { return demoDownloaded_; }
    OnboardingPageView *pageView() const { return pageView_; }
    QWidget *page(int index) const;
    OnboardingTourNav *tourNav(int index) const;
    // How much of the logo band shows: 1 on the first page, 0 elsewhere, in between while it fades.
    qreal logoVisibility() const { return logoVisibility_; }

private:
    void _goToPage(int index);
    QCoro::Task<> _finishTour();
    OnboardingTourNav *_tourNav(int index);
    void rebuild();
    void setLogoVisibility(qreal visibility);
    void capture(const QString &event, nlohmann::ordered_json properties = nlohmann::ordered_json::object());
    // On the root navigator, not yet replaced (also inside the sign-in screen that shows it).
    bool isMounted() const;

    OnboardingNeeds needs_;
    int currentPage_ = 0;
    bool demoDownloaded_ = false;
    QString preferredModule_;
    bool finishing_ = false;
    OnboardingPageView *pageView_ = nullptr;
    QWidget *logoBand_ = nullptr;
    qreal logoVisibility_ = 1;
    bool logoShown_ = true;
    quint64 logoGeneration_ = 0;
    // The logo's fades: they go with the tour.
    TaskScope scope_;
};

} // namespace kavrin
