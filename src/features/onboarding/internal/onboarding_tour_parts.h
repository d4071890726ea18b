#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace kavrin {

class ZeltaSegmentedControl;
class ZeltaTextButton;

// The bar at the bottom of every tour page: "Previous" (from page 1 on), one dot per page, and
// "Next" or, on the last page, "Finish" when there is a next action. Both ends have the same
// width, so the dots stay centred whichever buttons show.
class OnboardingTourNav : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSideWidth = 170;

    OnboardingTourNav(int currentPage, int totalPages, std::function<void()> previous,
                      std::function<void()> next, QWidget *parent = nullptr);

    int currentPage() const { return currentPage_; }
    // Null where the bar shows no button.
    ZeltaTextButton *previousButton() const { return previous_; }
    ZeltaTextButton *nextButton() const { return next_; }

private:
    int currentPage_;
    ZeltaTextButton *previous_ = nullptr;
    ZeltaTextButton *next_ = nullptr;
};

// The frame of a tour page, top to bottom: the title (its row kept when empty), the action, the
// body filling the height, the subtitle, and the navigation bar; with `card`, everything above the
// bar sits in a rounded box of the dark surface colour. The frame takes the widgets it is given.
class OnboardingTourPageShell : public QWidget {
    Q_OBJECT
public:
    OnboardingTourPageShell(const QString &title, QWidget *body, std::optional<QString> subtitle, QWidget *action,
                            bool card, OnboardingTourNav *navigationBar, QWidget *parent = nullptr);

    QWidget *body() const { return body_; }
    OnboardingTourNav *navigationBar() const { return nav_; }

private:
    QWidget *body_ = nullptr;
    QLabel *title_ = nullptr;
    QLabel *subtitle_ = nullptr;
    OnboardingTourNav *nav_ = nullptr;
};

// "Pro Tools" | "Logic Pro": which DAW's video a tour page shows. Choosing a segment reports the
// new Logic Pro flag; the owner sets the flag it accepts.
class OnboardingDawToggle : public QWidget {
    Q_OBJECT
public:
    OnboardingDawToggle(bool logicPro, std::function<void(bool logicPro)> onChanged, QWidget *parent = nullptr);

    void setLogicPro(bool logicPro);
    ZeltaSegmentedControl *control() const { return control_; }

private:
    ZeltaSegmentedControl *control_ = nullptr;
};

// A picture of the app's resources, scaled to fit at its own aspect ratio and centred.
class OnboardingPicture : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingPicture(const QString &resource, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {640, 360}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString resource_;
};

} // namespace kavrin
