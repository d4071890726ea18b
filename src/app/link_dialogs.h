#pragma once

#include <QDialog>
#include <QString>

namespace kavrin {

// A small dialog for what a link asks, in the app's dialog look: a heading, a message and its
// buttons. Both texts are shown as plain text: a link's words never become markup, links or images.
class LinkDialog : public QDialog {
    Q_OBJECT
public:
    // The texts' column: never narrower or wider than these; a longer line wraps.
    static constexpr int kMinTextWidth = 240;
    static constexpr int kMaxTextWidth = 460;
    static constexpr int kPadding = 20;

    // An alert with the one button "Close".
    static LinkDialog *alert(const QString &title, const QString &message, QWidget *parent = nullptr);
    // Asks whether a link may do `action`: "Cancel" rejects, "Continue" accepts.
    static LinkDialog *confirmation(const QString &action, QWidget *parent = nullptr);

    QString heading() const;
    QString message() const;

    void setVisible(bool visible) override;

private:
    LinkDialog(const QString &title, const QString &message, const QStringList &buttons, QWidget *parent);
};

} // namespace kavrin
