#pragma once

#include "engines/daw/daw_view.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <vector>

namespace kavrin::test {

// Records what the DAW reads put up over the window. The English dialog completes at once unless
// `holdEnglishDialog` is set, when it waits until releaseEnglishDialog().
class FakeDawView final : public DawView {
public:
    struct Notice {
        enum class Kind { loading, error } kind;
        QString title; // the loading text, or the error's title
        QString line;
        std::function<void()> retry;
    };

    bool isMounted = true;

    bool mounted() const override { return isMounted; }

    NoticeId showLoadingNotice(const QString &text) override {
        history.push_back(QStringLiteral("loading: ") + text);
        return add(Notice{Notice::Kind::loading, text, {}, {}});
    }
    void removeNotice(NoticeId notice) override {
        if (shown.erase(notice) > 0) {
            history.push_back(QStringLiteral("removed"));
        }
    }
    NoticeId showErrorNotice(const QString &title, const QString &line, std::function<void()> retry) override {
        history.push_back(QStringLiteral("error: ") + title);
        return add(Notice{Notice::Kind::error, title, line, std::move(retry)});
    }
    QCoro::Task<> showProToolsEnglishDialog() override {
        ++englishDialogs;
        history.push_back(QStringLiteral("english dialog"));
        co_return;
    }

    // The notices still up, oldest first.
    std::vector<Notice> notices() const {
        std::vector<Notice> result;
        for (const auto &[id, notice] : shown) {
            result.push_back(notice);
        }
        return result;
    }
    // Presses the error notice's button as a user would.
    void pressRetry(NoticeId notice) {
        auto found = shown.find(notice);
        if (found == shown.end()) {
            return;
        }
        auto retry = found->second.retry;
        removeNotice(notice);
        if (retry) {
            retry();
        }
    }

    std::map<NoticeId, Notice> shown;
    QStringList history;
    int englishDialogs = 0;

private:
    NoticeId add(Notice notice) {
        shown.emplace(++lastId_, std::move(notice));
        return lastId_;
    }
    NoticeId lastId_ = 0;
};

} // namespace kavrin::test
