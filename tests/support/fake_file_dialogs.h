#pragma once

#include "base/async/one_shot.h"
#include "ui/platform/file_dialogs.h"

#include <deque>
#include <optional>
#include <vector>

namespace kavrin::test {

// Answers each open with the next scripted choice (none: cancelled) and records what was asked.
class FakeFileDialogs : public FileDialogs {
public:
    std::deque<std::optional<QStringList>> answers;
    std::vector<QStringList> askedExtensions;
    // The save dialog's answers and the names it was asked to propose.
    std::deque<std::optional<QString>> saveAnswers;
    std::vector<QString> proposedNames;
    // The folder picker's answers and the folders it was opened in.
    std::deque<std::optional<QString>> folderAnswers;
    std::vector<QString> startFolders;
    // When set, every dialog stays open (its call waits) until the gate opens: a user still choosing.
    std::optional<OneShot<void>> gate;

    QCoro::Task<std::optional<QStringList>> openFiles(QWidget *, QStringList extensions) override {
        askedExtensions.push_back(extensions);
        co_await whileChoosing();
        std::optional<QStringList> answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        co_return answer;
    }

    QCoro::Task<std::optional<QString>> saveFile(QWidget *, QString proposedName, QStringList extensions) override {
        askedExtensions.push_back(extensions);
        proposedNames.push_back(proposedName);
        co_await whileChoosing();
        std::optional<QString> answer;
        if (!saveAnswers.empty()) {
            answer = saveAnswers.front();
            saveAnswers.pop_front();
        }
        co_return answer;
    }

    QCoro::Task<std::optional<QString>> chooseFolder(QWidget *, QString startFolder) override {
        startFolders.push_back(startFolder);
        co_await whileChoosing();
        std::optional<QString> answer;
        if (!folderAnswers.empty()) {
            answer = folderAnswers.front();
            folderAnswers.pop_front();
        }
        co_return answer;
    }

private:
    QCoro::Task<> whileChoosing() {
        if (gate) {
            // A copy: the gate may be replaced while this call waits.
            const OneShot<void> open = *gate;
            co_await open.wait();
        }
    }
};

} // namespace kavrin::test
