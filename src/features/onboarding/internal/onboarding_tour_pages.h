#pragma once

#include "base/async/task_scope.h"
#include "features/onboarding/internal/onboarding_tour_parts.h"
#include "features/onboarding/onboarding_needs.h"

#include <QCoroTask>

#include <functional>

namespace kavrin {

class OnboardingDawToggle;
class OnboardingVideo;
class ZeltaTextButton;

// Page 0: the welcome and "Take a quick tour", which runs the start action.
class OnboardingTourWelcomePage : public OnboardingTourPageShell {
    Q_OBJECT
public:
    OnboardingTourWelcomePage(std::function<void()> start, OnboardingTourNav *navigationBar, QWidget *parent = nullptr);
    ZeltaTextButton *startButton() const { return start_; }

private:
    ZeltaTextButton *start_ = nullptr;
};

// Page 1: starting with a session.
class OnboardingStartSessionPage : public OnboardingTourPageShell {
    Q_OBJECT
public:
    explicit OnboardingStartSessionPage(OnboardingTourNav *navigationBar, QWidget *parent = nullptr);
};

// Page 2: the demo project. "Download demo session" opens the archive's address in the browser,
// brings the app back to the front, then runs the downloaded action; a failure stops the steps
// and reaches the log of uncaught errors.
class OnboardingDemoSessionPage : public OnboardingTourPageShell {
    Q_OBJECT
public:
    OnboardingDemoSessionPage(const OnboardingNeeds &needs, std::function<void()> downloaded,
                              OnboardingTourNav *navigationBar, QWidget *parent = nullptr);
    ZeltaTextButton *downloadButton() const { return download_; }

private:
    QCoro::Task<> downloadDemo();

    OnboardingNeeds needs_;
    std::function<void()> downloaded_;
    ZeltaTextButton *download_ = nullptr;
    // The demo's download: the page hears of its end only while it is there.
    TaskScope scope_;
};

// Pages 3 and 4: a DAW's tour video over the DAW toggle, Pro Tools at first. Each page keeps its
// own choice; a change replaces the video, and its player, by one for the other DAW.
class OnboardingVideoTourPage : public OnboardingTourPageShell {
    Q_OBJECT
public:
    bool logicPro() const { return logicPro_; }
    OnboardingVideo *video() const { return video_; }
    OnboardingDawToggle *dawToggle() const { return toggle_; }

protected:
    OnboardingVideoTourPage(const OnboardingNeeds &needs, const QString &title, const QString &subtitle,
                            QString proToolsVideo, QString logicProVideo, OnboardingTourNav *navigationBar,
                            QWidget *parent);

private:
    void setLogicPro(bool logicPro);
    void placeVideo();

    OnboardingNeeds needs_;
    QString proToolsVideo_;
    QString logicProVideo_;
    bool logicPro_ = false;
    OnboardingVideo *video_ = nullptr;
    OnboardingDawToggle *toggle_ = nullptr;
};

class OnboardingImportTourPage : public OnboardingVideoTourPage {
    Q_OBJECT
public:
    OnboardingImportTourPage(const OnboardingNeeds &needs, OnboardingTourNav *navigationBar, QWidget *parent = nullptr);
};

class OnboardingExportTourPage : public OnboardingVideoTourPage {
    Q_OBJECT
public:
    OnboardingExportTourPage(const OnboardingNeeds &needs, OnboardingTourNav *navigationBar, QWidget *parent = nullptr);
};

} // namespace kavrin
