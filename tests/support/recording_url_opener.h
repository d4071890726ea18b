#pragma once

#include "platform/url_opener.h"

#include <QStringList>

namespace kavrin::test {

// Records the addresses handed to the browser and answers `answer`.
class RecordingUrlOpener final : public UrlOpener {
public:
    QCoro::Task<bool> openUrl(QUrl url) override {
        opened << url.toString();
        co_return answer;
    }
    QStringList opened;
    bool answer = true;
};

} // namespace kavrin::test
