#pragma once

#include <QWidget>

#include <QString>

#include <functional>

namespace kavrin {

// What the card says and what its refresh button is called; the Import screen's by default.
struct SessionChangedTexts {
    QString message = QStringLiteral("Your DAW session has been updated.\n"
                                     "Would you like to refresh the routing outputs?\n"
                                     "\n"
                                     "Make sure your session is fully loaded.\n"
                                     "\n"
                                     "This will restore routing outputs for import.");
    QString refreshLabel = QStringLiteral("Refresh routing");
};

// The card over a screen after the DAW's session changed: it offers to read the session again.
class SessionChangedCard : public QWidget {
public:
    static constexpr int kRadius = 12;
    static constexpr int kPadding = 28;

    SessionChangedCard(std::function<void()> onDismiss, std::function<void()> onRefresh, QWidget *parent = nullptr);
    SessionChangedCard(const SessionChangedTexts &texts, std::function<void()> onDismiss,
                       std::function<void()> onRefresh, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace kavrin
