#include "features/import/internal/audio_drop.h"
#include "models/import/extended_file.h"
#include "state/file_notifier.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// kv's mono copy stands in the list in place of its stereo source: dropping the source's folder
// again brings in only what the list doesn't hold in either form.
TEST(AudioDrop, AConvertedFileIsKnownByItsSource) {
    QTemporaryDir folder;
    const QString stems = folder.filePath(u"Set"_s);
    QDir().mkpath(stems);
    for (const QString &name : {u"Ac gtr.wav"_s, u"Kick.wav"_s, u"Snare.wav"_s}) {
        QFile file(stems + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    FileNotifier files;
    files.files = {ExtendedFile::fromPath(stems + u"/Kick.wav"_s),
                   ExtendedFile{u"Ac gtr.wav"_s, folder.filePath(u"mono/Ac gtr.wav"_s)}};

    const DropResult dropped = addDroppedFiles({stems}, files, {stems + u"/Ac gtr.wav"_s});

    EXPECT_EQ(dropped.added, 1);
    EXPECT_TRUE(dropped.leftOut.empty());
    ASSERT_EQ(files.files.size(), 3u);
    EXPECT_EQ(fileDisplayPath(files.files.back()), stems + u"/Snare.wav"_s);
}

} // namespace
} // namespace kavrin
