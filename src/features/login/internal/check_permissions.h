#pragma once

#include "base/async/task_scope.h"
#include "features/login/login_needs.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>

namespace kavrin {

class Permissions;
class ZeltaTextButton;

// Stands in for the sign-in screen while the Accessibility or Automation permission is missing.
// It asks again once a second until both are granted, and only then lets the user go on.
class CheckPermissions : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kProbeInterval{1000};

    explicit CheckPermissions(const LoginNeeds &needs, QWidget *parent = nullptr);

    bool accessibilityGranted() const { return accessibilityGranted_; }
    bool automationGranted() const { return automationGranted_; }

private:
    struct Row {
        QWidget *checkMark = nullptr;
        ZeltaTextButton *open = nullptr;
    };

    // Runs until both are granted or the screen has gone; a probe that can't start ends it.
    QCoro::Task<> checkForUpdates();

    Row addRow(const QString &name, std::function<QCoro::Task<>(Permissions &)> openPane);
    void rebuild();
    void continueToLogin();

    LoginNeeds needs_;
    bool accessibilityGranted_ = false;
    bool automationGranted_ = false;
    Row accessibility_;
    Row automation_;
    QWidget *rows_ = nullptr;
    ZeltaTextButton *continue_ = nullptr;
    // The permission probe: it goes with the screen, its pause at once.
    TaskScope scope_;
};

} // namespace kavrin
