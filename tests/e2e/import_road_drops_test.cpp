// Drops that must not double the user's files: the same folder dropped twice once kv has
// converted some of it.

#include "queue_road.h"
#include "state/file_notifier.h"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using e2e::QueueRoad;

QStringList trackFiles(const QueueRoad &road) {
    QStringList files;
    for (const auto &track : road.screen.providers->read(instrumentNotifierProvider)->tracks) {
        files << QFileInfo(track->originalFilePath.value_or(fileDisplayPath(track->file))).fileName();
    }
    files.sort();
    return files;
}

// A second drop of a folder whose stereo guitar kv turned into a mono file: nothing comes in
// twice, neither the converted file (which would come back as "Ac gtr 2") nor the others.
TEST(ImportRoad, TheSameFolderDroppedTwiceAddsNothing) {
    QueueRoad road;
    road.readSession();
    road.dropStems(u"Set"_s, {{u"Ac gtr.wav"_s, true}, {u"Kick.wav"_s, std::nullopt}});
    const auto store = road.screen.providers->read(instrumentNotifierProvider);
    const auto files = road.screen.providers->read(fileProvider);
    ASSERT_TRUE(std::any_of(store->tracks.begin(), store->tracks.end(), [](const auto &track) { return track->hasF2m; }));
    QStringList namesBefore;
    for (const auto &track : store->tracks) {
        namesBefore << track->name;
    }

    auto *home = qobject_cast<Home *>(road.top());
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(test::dropFiles(home->findChild<QWidget *>(u"dropZone"_s), {road.folder.filePath(u"Set"_s)}));
    QCoreApplication::processEvents();

    EXPECT_EQ(files->files.size(), 2u);
    ASSERT_EQ(store->tracks.size(), 2u);
    QStringList namesAfter;
    for (const auto &track : store->tracks) {
        namesAfter << track->name;
    }
    EXPECT_EQ(namesAfter, namesBefore);
    EXPECT_EQ(trackFiles(road), (QStringList{u"Ac gtr.wav"_s, u"Kick.wav"_s}));
}

} // namespace
} // namespace kavrin
