#include "features/import/internal/audio_drop.h"
#include "models/import/extended_file.h"
#include "models/import/instrument.h"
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

    const auto converted = Instrument::create({.file = files.files.back(), .name = u"Ac Gtr"_s});
    converted->originalFilePath = stems + u"/Ac gtr.wav"_s;
    const DropResult dropped = addDroppedFiles({stems}, files, KnownImportFiles(files, {converted}));

    EXPECT_EQ(dropped.added, 1);
    EXPECT_TRUE(dropped.leftOut.empty());
    ASSERT_EQ(files.files.size(), 3u);
    EXPECT_EQ(fileDisplayPath(files.files.back()), stems + u"/Snare.wav"_s);
}

// Audio is told by the file's own extension, in any case; a folder's name or a longer or shorter
// ending is not one.
TEST(AudioDrop, AudioIsToldByTheFilesOwnExtensionInAnyCase) {
    const struct {
        QString path;
        bool audio;
    } cases[] = {
        {u"/stems/Kick.wav"_s, true},       {u"/stems/Kick.WAV"_s, true},     {u"/stems/Pad.Aiff"_s, true},
        {u"/stems/Pad.aif"_s, true},        {u"/stems/Vox.mp3"_s, true},      {u"/stems/Mix.tar.wav"_s, true},
        {u"/stems/Kick.wave"_s, false},     {u"/stems/Kick.av"_s, false},     {u"/stems/Kickwav"_s, false},
        {u"/stems.wav/Kick"_s, false},      {u"/stems/Kick.wav.txt"_s, false}, {u"/stems/.wav"_s, true},
        {u"/stems/Kick."_s, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(isAudioFile(c.path), c.audio) << c.path.toStdString();
    }
}

} // namespace
} // namespace kavrin
