/*
 * Builds the pages of the onboarding tour by handing their texts, bodies and actions to the shared
 * page shell, which lays them out. The welcome and demo pages look their own buttons up
 * afterwards, since the shell gets finished widgets. The demo page runs its download as a
 * coroutine in its own task scope. The import and export pages differ only in texts and video
 * addresses; their common base holds the DAW choice and swaps the video view when the toggle
 * changes it.
 */
#include "features/onboarding/internal/onboarding_tour_pages.h"

#include "base/config/endpoints.h"
#include "base/config/media_addresses.h"
#include "features/onboarding/internal/onboarding_video.h"
#include "features/onboarding/onboarding_needs.h"
#include "platform/url_opener.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/theme/zelta_font.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

// Has no parent yet: the page shell's layout adopts it, and the label and button go with it. The
// equal stretches above and below keep the pair in the vertical middle.
QWidget *welcomeBody(std::function<void()> onStart) {
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->addStretch(1);
    auto *welcome = new QLabel(u"Welcome to Zelta. Let's get you started."_s, body);
    welcome->setTextFormat(Qt::PlainText);
    welcome->setAlignment(Qt::AlignCenter);
    welcome->setWordWrap(true);
    welcome->setFont(zeltaFont(30, QFont::Black));
    column->addWidget(welcome);
    column->addSpacing(24);
    auto *start = new ZeltaTextButton(u"Take a quick tour"_s, ZeltaTextButtonVariant::primary, Sizes::lg, std::move(onStart),
                                body);
    column->addWidget(start, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return body;
}

QWidget *downloadAction(std::function<void()> onPressed) {
    auto *box = new QWidget;
    box->setFixedWidth(220);
    auto *row = new QVBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    auto *button = new ZeltaTextButton(u"Download demo session"_s, ZeltaTextButtonVariant::primary, Sizes::adaptableLg,
                                 std::move(onPressed), box);
    row->addWidget(button, 0, Qt::AlignHCenter);
    return box;
}

} // namespace

// The shell is built before start_, so body() is already set when the lookup runs. The lookup goes
// by type alone and relies on the body holding a single ZeltaTextButton.
OnboardingTourWelcomePage::OnboardingTourWelcomePage(std::function<void()> start, OnboardingTourNav *navigationBar,
                                                     QWidget *parent)
    : OnboardingTourPageShell(QString(), welcomeBody(std::move(start)), std::nullopt, nullptr, false, navigationBar,
                              parent),
      start_(body()->findChild<ZeltaTextButton *>()) {}

OnboardingStartSessionPage::OnboardingStartSessionPage(OnboardingTourNav *navigationBar, QWidget *parent)
    : OnboardingTourPageShell(
          u"Start with a session"_s, new OnboardingPicture(u":/onboarding/page2.svg"_s),
          u"Open or create a session. Then navigate to the module you need.\n"
          "Import lets you set up your mix. Export lets you print all your stems in one go."_s,
          nullptr, true, navigationBar, parent) {}

// The action captures the page while its base is still being built; this works because scope_ is
// used only on a press, when the members exist.
OnboardingDemoSessionPage::OnboardingDemoSessionPage(const OnboardingNeeds &needs, std::function<void()> downloaded,
                                                     OnboardingTourNav *navigationBar, QWidget *parent)
    : OnboardingTourPageShell(
          u"Before we continue...\ndo you have a session to test Zelta with?"_s,
          new OnboardingPicture(u":/onboarding/page3.svg"_s),
          u"In case you need it, we put together a demo project for both\n"
          "Pro Tools and Logic Pro for you to test both modules with."_s,
          downloadAction([this] { scope_.start(downloadDemo()); }), true, navigationBar, parent),
      needs_(needs), downloaded_(std::move(downloaded)) {
    // The navigation bar is a child of the page too and has buttons of the same type, so the label
    // tells them apart. It must match the text in downloadAction, or download_ stays null.
    for (auto *button : findChildren<ZeltaTextButton *>()) {
        if (button->label() == u"Download demo session"_s) {
            download_ = button;
        }
    }
}

// The needs go in as a by-value parameter, so the inner coroutine keeps its own copy in its frame
// and uses no member of the page. The downloaded action runs after both steps and may be empty.
QCoro::Task<> OnboardingDemoSessionPage::downloadDemo() {
    // The browser downloads the archive; the app then comes back to the front, page or not.
    co_await scope_.guard([](OnboardingNeeds needs) -> QCoro::Task<> {
        co_await launchUrl(needs.urlOpener,
                           mediaAddress(QString::fromLatin1(media::demoProject), needs.endpoints.standInMedia));
        co_await needs.focusZelta();
    }(needs_));
    if (downloaded_) {
        downloaded_();
    }
}

OnboardingVideoTourPage::OnboardingVideoTourPage(const OnboardingNeeds &needs, const QString &title,
                                                 const QString &subtitle, QString proToolsVideo, QString logicProVideo,
                                                 OnboardingTourNav *navigationBar, QWidget *parent)
    : OnboardingTourPageShell(title, new QWidget, subtitle, nullptr, true, navigationBar, parent), needs_(needs),
      proToolsVideo_(std::move(proToolsVideo)), logicProVideo_(std::move(logicProVideo)) {
    auto *column = new QVBoxLayout(body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    toggle_ = new OnboardingDawToggle(logicPro_, [this](bool logicPro) { setLogicPro(logicPro); }, body());
    column->addWidget(toggle_);
    placeVideo();
}

// Choices made on the toggle land here. Choosing the current DAW again returns early, so its video
// plays on instead of loading anew. The flag changes before the toggle is told, so a report sent
// back by that call would stop at the same check.
void OnboardingVideoTourPage::setLogicPro(bool logicPro) {
    if (logicPro == logicPro_) {
        return;
    }
    logicPro_ = logicPro;
    toggle_->setLogicPro(logicPro);
    placeVideo();
}

// Needs the column layout on the body, which the constructor sets first. Index 0 puts the view
// above the toggle, also on the first call, when video_ is null and the delete does nothing.
void OnboardingVideoTourPage::placeVideo() {
    // A new view for the other DAW: it loads its video from the start; the old one's player goes.
    delete video_;
    video_ = new OnboardingVideo(needs_, logicPro_ ? logicProVideo_ : proToolsVideo_, body());
    static_cast<QVBoxLayout *>(body()->layout())->insertWidget(0, video_, 1);
    // At once, not at the layout's next turn: the player starts with the view.
    video_->show();
}

// Both addresses are plain strings, Pro Tools first and Logic Pro second; swapping them would
// still compile but show the wrong DAW's video.
OnboardingImportTourPage::OnboardingImportTourPage(const OnboardingNeeds &needs, OnboardingTourNav *navigationBar,
                                                   QWidget *parent)
    : OnboardingVideoTourPage(
          needs, u"Drag. Drop. Done."_s,
          u"With Import, you color code, rename, convert, strip silence, route, and more, all at once.\n"
          "Save your preset, continue working on the session or prep a new one."_s,
          mediaAddress(QString::fromLatin1(media::proToolsImportVideo), needs.endpoints.standInMedia),
          mediaAddress(QString::fromLatin1(media::logicProImportVideo), needs.endpoints.standInMedia), navigationBar,
          parent) {}

OnboardingExportTourPage::OnboardingExportTourPage(const OnboardingNeeds &needs, OnboardingTourNav *navigationBar,
                                                   QWidget *parent)
    : OnboardingVideoTourPage(
          needs, u"Bounce all your stems in one go."_s,
          u"With Export you select the tracks, the format, if it’s going to be offline, online through\n"
          "your analog chain, pre or post master and more. Then hit ‘print’ and sit back."_s,
          mediaAddress(QString::fromLatin1(media::proToolsExportVideo), needs.endpoints.standInMedia),
          mediaAddress(QString::fromLatin1(media::logicProExportVideo), needs.endpoints.standInMedia), navigationBar,
          parent) {}

} // namespace kavrin
