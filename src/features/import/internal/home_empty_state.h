#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace kavrin {

// What the Import screen shows while it has neither files nor tracks.

// Placeholder rows of source and destination boxes, in a scrolling list.
QWidget *buildSkeleton(QWidget *parent);

// "Ready to process audio files" beside a disabled "Import" under a thin separator.
class EmptyImportBar : public QWidget {
public:
    static constexpr int kHeight = 70;
    static constexpr int kSeparator = 2;
    static const QString kStatusText;

    explicit EmptyImportBar(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The call to action: the import button with its hint and, while Pro Tools isn't in English, the
// warning; until the local server answers, only "Kavrin is loading...".
struct CallToActionState {
    bool isServerRunning = false;
    bool warnNotEnglish = false;
};
// Its contents sit this far inside it, on a backdrop that hides the placeholder rows behind them.
inline constexpr int kCallToActionPadding = 14;
QWidget *buildCallToAction(const CallToActionState &state, std::function<void()> onImport, QWidget *parent);

inline constexpr char kNotEnglishWarning[] =
    "Kavrin requires Pro Tools to be set to English. Please change your session language.";

} // namespace kavrin
