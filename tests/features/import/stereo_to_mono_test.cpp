/*
 * Tests the step that replaces stereo files holding only mono content with the mono copies that kv
 * writes. The rig joins the stores of tracks, files and import state to the step, which runs kv
 * per track, reads a kind and a file URL from its output, and updates both the track and the file
 * list. Some tests use a shell script in kv's place, some the real kv, and some a fake runner with
 * set answers. A rig keeps one step for its lifetime, so a second run shows what the step
 * remembers. The user's choice per kind has to be set before the run it should affect.
 */
#include "base/async/one_shot.h"
#include "base/async/process_runner.h"
#include "fake_process_runner.h"
#include "features/import/internal/stereo_to_mono.h"
#include "log_capture.h"
#include "models/import/instrument.h"
#include "real_converter.h"
#include "run_task.h"
#include "standin_processes.h"
#include "state/file_notifier.h"
#include "state/import_state_flow_notifier.h"
#include "state/instrument_notifier.h"
#include "wav_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// A stand-in for kv that decides by the file name's first word and logs each file it is given:
// "fake"/"left"/"right" write a mono copy into a folder of its own, "true" is real stereo,
// "broken" is unreadable, "short" prints one line only.
constexpr auto kFakeConverter = R"sh(#!/bin/sh
here=$(dirname "$0")
printf '%s\n' "$1" >> "$here/offered.log"
name=$(basename "$1")
case "$name" in
  fake*) kind="Fake Stereo" ;;
  left*) kind="Hard Panned Left" ;;
  right*) kind="Hard Panned Right" ;;
  true*) echo "Stereo"; echo "none"; exit 0 ;;
  broken*) echo "Error"; echo "none"; echo "unreadable file" >&2; exit 1 ;;
  short*) printf 'Mono'; exit 0 ;;
  *) echo "Mono"; echo "none"; exit 0 ;;
esac
out="$here/mono/$name.d/$name"
mkdir -p "$here/mono/$name.d"
cp "$1" "$out"
echo "$kind"
printf 'file://%s\n' "$(printf '%s' "$out" | sed 's/%/%25/g; s/ /%20/g')"
)sh";

// Holds the temporary folder, the stores and the step of one test. Dropped files go under "in" and
// the script's copies under "mono", so a path's prefix tells whether a track was converted.
struct MonoRig {
    MonoRig() {
        QDir(folder.path()).mkdir(u"in"_s);
        // Counts the additions the step makes. addTrack writes to the list directly and does not
        // raise it.
        files->onFilesAdded = [this] { ++filesAdded; };
    }

    // Writes the script to the path the step will run. Tests that leave this call out have no
    // program there, unless they set another converter path. The assertion ends this helper alone,
    // not the test that called it.
    void installFakeConverter() {
        QFile script(converter);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(kFakeConverter);
        // Closed before it is run, so the whole script is on disk and no longer open for writing.
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    // A track of a dropped file, already classified with its channel count.
    std::shared_ptr<Instrument> addTrack(const QString &name, bool silent = false, int channels = 2) {
        const QString path = folder.filePath(u"in/"_s + name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        // Four bytes are no valid WAV, which is enough for the script because it goes by the name.
        // Tests with the real kv write proper audio over it.
        file.write("RIFF");
        file.close();
        const InstrumentFile entry = ExtendedFile{name, path};
        Json info = Json::object();
        info["is_silence"] = silent ? "True" : "False";
        info["channels"] = channels;
        auto track = Instrument::create({.color = 0xFF102E52, .file = entry, .info = info, .name = name,
                                         .oldName = name, .type = u"others"_s});
        track->processed = true;
        // The file list and the track list get the same entry, since the step has to keep them one
        // to one.
        files->files.push_back(entry);
        instruments->addInstrument(track);
        return track;
    }
    // The same with a real stereo WAV of two channel generators.
    template <typename Left, typename Right>
    std::shared_ptr<Instrument> addStereoTrack(const QString &name, Left left, Right right, bool silent = false) {
        // The stub file from addTrack comes first and is then replaced by real audio at the same
        // path.
        auto track = addTrack(name, silent);
        test::writeWav16(inPath(name), 2, test::stereoFrames(4800, left, right));
        return track;
    }
    // Sets a stereo case's choice: "1" No Conversion, "2" convert (0 mono content, 1 left, 2 right).
    void choose(std::size_t stereoCase, const char *value) {
        // Changes a copy and hands it back through the setter, so the store takes the new choice
        // the way it takes the user's. An index outside the list throws.
        Json options = instruments->stereoMono;
        options.at(stereoCase)["value"] = value;
        instruments->setStereoMono(options);
    }
    // Reads the script's log, which grows over all runs of a rig. No log means that the script was
    // not run, and gives an empty list.
    QStringList offered() const {
        QFile log(folder.filePath(u"offered.log"_s));
        if (!log.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    QStringList filePaths() const {
        QStringList paths;
        for (const auto &file : files->files) {
            paths << fileDisplayPath(file);
        }
        return paths;
    }
    QString inPath(const QString &name) const { return folder.filePath(u"in/"_s + name); }
    // Mirrors the folders the script makes, one per file: "a.wav" goes to mono/a.wav.d/a.wav.
    QString monoPath(const QString &name) const { return folder.filePath(u"mono/"_s + name + u".d/"_s + name); }

    // Runs the step to its end. The flag must be down afterwards whatever happened to the tracks,
    // or the import would go on waiting for the conversion.
    void run(ProcessRunner &processes) {
        StereoToMono &step = stepWith(processes);
        test::runTask(step.zelta2Mono([this] { ++rebuilds; }));
        EXPECT_FALSE(flow->isConvertingToMono);
    }
    void run() { run(runner); }
    // Makes the step on the first call and returns the same one later, so what it remembers about
    // declined files lasts across runs. The runner and the converter path are therefore taken from
    // the first call alone; a test that wants another path sets it before that.
    StereoToMono &stepWith(ProcessRunner &processes) {
        if (!step) {
            step = std::make_unique<StereoToMono>(StereoToMono::Stores{instruments, files, flow}, processes, converter);
        }
        return *step;
    }

    QTemporaryDir folder;
    // Built from the folder's path, so the folder has to be declared above it.
    QString converter = folder.filePath(u"kv"_s);
    std::shared_ptr<InstrumentNotifier> instruments = std::make_shared<InstrumentNotifier>();
    std::shared_ptr<FileNotifier> files = std::make_shared<FileNotifier>();
    std::shared_ptr<ImportStateFlowNotifier> flow = std::make_shared<ImportStateFlowNotifier>();
    test::StandInProcesses runner;
    // Declared after the stores and the runner, so it is destroyed before them.
    std::unique_ptr<StereoToMono> step;
    int filesAdded = 0;
    int rebuilds = 0;
};

// Inside a bundle kv lies in Contents/Resources, otherwise beside the executable. The second path
// has "MacOS" in a folder name as well, and the third has one bundle inside another, where the
// inner one counts.
TEST(ConverterPath, TheLastBundleFolderOrElseTheExecutablesOwnFolder) {
    const std::vector<std::pair<QString, QString>> cases{
        {u"/Applications/Kavrin.app/Contents/MacOS/Kavrin"_s, u"/Applications/Kavrin.app/Contents/Resources/kv"_s},
        {u"/Users/me/MacOS Apps/Kavrin.app/Contents/MacOS/Kavrin"_s,
         u"/Users/me/MacOS Apps/Kavrin.app/Contents/Resources/kv"_s},
        {u"/x/Old.app/Contents/MacOS/Tools/Kavrin.app/Contents/MacOS/Kavrin"_s,
         u"/x/Old.app/Contents/MacOS/Tools/Kavrin.app/Contents/Resources/kv"_s},
        {u"/opt/kavrin/bin/Kavrin"_s, u"/opt/kavrin/bin/kv"_s},
    };
    for (const auto &[executable, expected] : cases) {
        EXPECT_EQ(converterPath(executable), expected) << executable.toStdString();
    }
}

// Two separate ways to turn the step off: the switch, or "1" for all three kinds while the switch
// is on.
TEST(StereoToMono, NothingRunsWhenTheSwitchIsOffOrEveryCaseKeepsStereo) {
    struct Case {
        const char *title;
        bool switchOn;
        bool allNoConversion;
    };
    for (const Case &entry : {Case{"switch off", false, false}, Case{"all No Conversion", true, true}}) {
        SCOPED_TRACE(entry.title);
        MonoRig rig;
        rig.converter = QStringLiteral(KAVRIN_KV_PATH);
        test::RecordingConverterRunner kv(rig.folder.filePath(u"mono-out"_s));
        rig.instruments->setStereoMonoActive(entry.switchOn);
        if (entry.allNoConversion) {
            for (std::size_t stereoCase = 0; stereoCase < 3; ++stereoCase) {
                rig.choose(stereoCase, "1");
            }
        }
        // Equal channels are what kv would turn into mono, so an empty list of offered files is
        // due to the settings and not to the audio.
        rig.addStereoTrack(u"fake kick.wav"_s, test::tone, test::tone);
        // The flag starts out raised, which gives the check in run() something to prove.
        ASSERT_TRUE(rig.flow->isConvertingToMono);

        rig.run(kv);

        EXPECT_TRUE(kv.offered.isEmpty());
        EXPECT_TRUE(rig.instruments->tracks.front()->f2m.empty());
        // The caller is told to rebuild even when nothing was converted, because the flag has
        // changed.
        EXPECT_GE(rig.rebuilds, 1);
    }
}

// One track for each answer kv can give, plus two that should not reach it: a silent one and one
// already classified as mono.
TEST(StereoToMono, SwapsEachMonoFileInAndLeavesTheRestAsTheyWere) {
    MonoRig rig;
    rig.installFakeConverter();
    // The space and the percent sign test the decoding of the file URL: the script prints this
    // name as fake%20Kick%20100%25.wav.
    const auto fake = rig.addTrack(u"fake Kick 100%.wav"_s);
    const auto left = rig.addTrack(u"left gtr.wav"_s);
    const auto stereo = rig.addTrack(u"true pad.wav"_s);
    const auto silent = rig.addTrack(u"fake silent.wav"_s, true);
    const auto broken = rig.addTrack(u"broken.wav"_s);
    const auto shortAnswer = rig.addTrack(u"short.wav"_s);
    // kv would write a copy of it, yet a file classified as mono has nothing to gain.
    const auto mono = rig.addTrack(u"fake mono vox.wav"_s, false, 1);
    test::LogCapture log;

    rig.run();

    // Five of the seven tracks, in list order; the silent and the mono one are left out.
    EXPECT_EQ(rig.offered(), (QStringList{rig.inPath(u"fake Kick 100%.wav"_s), rig.inPath(u"left gtr.wav"_s),
                                          rig.inPath(u"true pad.wav"_s), rig.inPath(u"broken.wav"_s),
                                          rig.inPath(u"short.wav"_s)}));
    EXPECT_EQ(fileDisplayPath(fake->file), rig.monoPath(u"fake Kick 100%.wav"_s));
    EXPECT_TRUE(QFileInfo::exists(fileDisplayPath(fake->file)));
    EXPECT_EQ(fileDisplayName(fake->file), u"fake Kick 100%.wav"_s);
    // The path of the stereo file is kept on the track when the mono copy takes its place.
    EXPECT_EQ(fake->originalFilePath, rig.inPath(u"fake Kick 100%.wav"_s));
    EXPECT_TRUE(fake->hasF2m);
    EXPECT_EQ(fake->getF2m(), u"Fake Stereo"_s);
    // The script says "Hard Panned Left", and the track gives the short form.
    EXPECT_EQ(left->getF2m(), u"Hard Panned L"_s);
    for (const auto &unchanged : {stereo, silent, broken, shortAnswer, mono}) {
        EXPECT_TRUE(unchanged->f2m.empty()) << unchanged->name.toStdString();
        EXPECT_FALSE(unchanged->originalFilePath.has_value());
    }
    // The file list stays one to one with the tracks: the stereo files left, the mono ones came.
    EXPECT_EQ(rig.filePaths(),
              (QStringList{rig.inPath(u"true pad.wav"_s), rig.inPath(u"fake silent.wav"_s), rig.inPath(u"broken.wav"_s),
                           rig.inPath(u"short.wav"_s), rig.inPath(u"fake mono vox.wav"_s),
                           rig.monoPath(u"fake Kick 100%.wav"_s),
                           rig.monoPath(u"left gtr.wav"_s)}));
    // Two files were converted, and each one raised the callback once.
    EXPECT_EQ(rig.filesAdded, 2);
    EXPECT_TRUE(log.contains(u"Process error: unreadable file"_s));
    EXPECT_TRUE(log.contains(u"Error in process: "_s));

    // A later pass offers the files kv declined again, never a converted one.
    rig.run();
    // The log still holds the five entries of the first run, so mid(5) leaves those of the second.
    EXPECT_EQ(rig.offered().mid(5), (QStringList{rig.inPath(u"true pad.wav"_s), rig.inPath(u"broken.wav"_s),
                                                 rig.inPath(u"short.wav"_s)}));
}

// The kind is known only once kv has answered, so the file is offered once, its copy is deleted
// and the track stays as it was. The step remembers this until the choice for that kind changes.
TEST(StereoToMono, AKindTheUserKeepsAsStereoDropsTheMonoFileAndIsNotOfferedAgain) {
    MonoRig rig;
    rig.installFakeConverter();
    rig.choose(1, "1"); // hard-panned L: No Conversion
    const auto left = rig.addTrack(u"left gtr.wav"_s);
    const auto right = rig.addTrack(u"right keys.wav"_s);

    rig.run();

    EXPECT_EQ(fileDisplayPath(left->file), rig.inPath(u"left gtr.wav"_s));
    EXPECT_TRUE(left->f2m.empty());
    EXPECT_FALSE(QFileInfo::exists(rig.monoPath(u"left gtr.wav"_s)));
    // The folder made for that single file has to go as well, not just the file.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(rig.monoPath(u"left gtr.wav"_s)).absolutePath()));
    EXPECT_EQ(right->getF2m(), u"Hard Panned R"_s);
    EXPECT_TRUE(rig.filePaths().contains(rig.inPath(u"left gtr.wav"_s)));

    rig.run();
    // Still two: the left one was declined, and the right one is already converted.
    EXPECT_EQ(rig.offered().size(), 2);

    // Once the user converts that kind again, the file is offered and converted.
    rig.choose(1, "2");
    rig.run();
    // One more entry, for the left file; the right one is not offered again.
    EXPECT_EQ(rig.offered().size(), 3);
    EXPECT_EQ(left->getF2m(), u"Hard Panned L"_s);
    EXPECT_EQ(fileDisplayPath(left->file), rig.monoPath(u"left gtr.wav"_s));
}

// Sorted, since the order in which a directory is walked is not fixed.
QStringList filesUnder(const QString &folder) {
    QStringList found;
    QDirIterator walk(folder, QDir::Files, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        found << QFileInfo(walk.next()).fileName();
    }
    found.sort();
    return found;
}

// The same rules with the real kv and real audio, so that the step's reading of the output and
// kv's own analysis are tested together.
TEST(StereoToMonoWithKv, TheRealConverterDecidesAndTheUsersChoicePerKindHolds) {
    MonoRig rig;
    rig.converter = QStringLiteral(KAVRIN_KV_PATH);
    const QString monoOut = rig.folder.filePath(u"mono-out"_s);
    test::RecordingConverterRunner kv(monoOut);
    const auto silence = [](int) { return std::int16_t{0}; };
    // The same tone 13 frames later, so the two channels differ and the file is real stereo.
    const auto other = [](int frame) { return test::tone(frame + 13); };
    rig.choose(2, "1"); // hard-panned R: No Conversion
    // A space, a percent sign and a letter outside ASCII all have to survive the way through the
    // file URL.
    const QString fakeName = u"fake Kick 100% \u00fc.wav"_s;
    const auto fake = rig.addStereoTrack(fakeName, test::tone, test::tone);
    const auto left = rig.addStereoTrack(u"left gtr.wav"_s, test::tone, silence);
    const auto wide = rig.addStereoTrack(u"wide pad.wav"_s, test::tone, other);
    // Both channels are equal here too, but the silence flag keeps the file from being offered.
    const auto silent = rig.addStereoTrack(u"silent.wav"_s, silence, silence, true);
    const auto right = rig.addStereoTrack(u"right keys.wav"_s, silence, test::tone);
    // The track claims two channels while the file written next has one, so the file does reach
    // kv, which leaves it as it is.
    const auto mono = rig.addTrack(u"mono vox.wav"_s);
    test::writeWav16(rig.inPath(u"mono vox.wav"_s), 1, test::monoFrames(4800, test::tone));

    rig.run(kv);

    EXPECT_EQ(kv.offered, (QStringList{rig.inPath(fakeName), rig.inPath(u"left gtr.wav"_s),
                                       rig.inPath(u"wide pad.wav"_s), rig.inPath(u"right keys.wav"_s),
                                       rig.inPath(u"mono vox.wav"_s)}));
    EXPECT_EQ(fake->getF2m(), u"Fake Stereo"_s);
    EXPECT_TRUE(fileDisplayPath(fake->file).startsWith(monoOut));
    EXPECT_EQ(QFileInfo(fileDisplayPath(fake->file)).fileName(), fakeName);
    // Read from the header of the written file, so this checks the audio and not just the new
    // path.
    EXPECT_EQ(test::wavChannels(fileDisplayPath(fake->file)), 1);
    EXPECT_EQ(left->getF2m(), u"Hard Panned L"_s);
    EXPECT_EQ(test::wavChannels(fileDisplayPath(left->file)), 1);
    for (const auto &kept : {wide, silent, right, mono}) {
        EXPECT_TRUE(kept->f2m.empty()) << kept->name.toStdString();
        // An empty name gives the input folder itself, so the check is that the track still points
        // at its dropped file.
        EXPECT_TRUE(fileDisplayPath(kept->file).startsWith(rig.inPath({}))) << kept->name.toStdString();
    }
    // Only the two mono files in use are left; the declined one went with its folder.
    EXPECT_EQ(filesUnder(monoOut), (QStringList{fakeName, u"left gtr.wav"_s}));
    EXPECT_EQ(QDir(monoOut).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);

    // Again: neither the converted files nor the declined one, only what kv kept as it was.
    kv.offered.clear();
    rig.run(kv);
    // The wide and the mono file were not converted and no choice of the user's declined them, so
    // they are asked about again.
    EXPECT_EQ(kv.offered, (QStringList{rig.inPath(u"wide pad.wav"_s), rig.inPath(u"mono vox.wav"_s)}));
}

// The script is not installed, so the path names no program and the start fails.
TEST(StereoToMono, AMissingConverterIsLoggedPerTrackAndTheStepEnds) {
    MonoRig rig;
    const auto track = rig.addTrack(u"fake kick.wav"_s);
    test::LogCapture log;

    rig.run();

    EXPECT_TRUE(track->f2m.empty());
    EXPECT_EQ(fileDisplayPath(track->file), rig.inPath(u"fake kick.wav"_s));
    EXPECT_TRUE(log.contains(u"Error in process: Failed to start "_s + rig.converter));
}

// One kv that hangs must not block the rest of the import.
TEST(StereoToMono, AHungConverterIsKilledAfterTenMinutesAndTheNextTrackFollows) {
    MonoRig rig;
    test::FakeProcessRunner processes;
    // The fake runner lets this call run past its limit, so the test does not wait ten minutes.
    processes.onContaining(rig.converter, u"hung"_s).outlivesLimit = true;
    // The test writes no file at this path; the step takes the path from the answer.
    processes.onContaining(rig.converter, u"next"_s).result =
        ProcessResult{0, u"Fake Stereo\nfile:///tmp/mono/next.wav\n"_s, {}};
    rig.addTrack(u"hung.wav"_s);
    const auto next = rig.addTrack(u"next.wav"_s);
    test::LogCapture log;

    rig.run(processes);

    // The second call shows that the step went on after the first had timed out.
    ASSERT_EQ(processes.calls().size(), 2u);
    const ProcessRequest &call = processes.calls().front();
    EXPECT_EQ(call.args, QStringList{rig.inPath(u"hung.wav"_s)});
    EXPECT_EQ(call.limit, std::chrono::milliseconds(10min));
    EXPECT_EQ(call.limitKind, LimitKind::Kill);
    EXPECT_TRUE(log.contains(u"Error in process: "_s + processTimeoutText(rig.converter, 10min)));
    EXPECT_EQ(fileDisplayPath(next->file), u"/tmp/mono/next.wav"_s);
}

// kv may take minutes; a track the user removes, or clears with the rest, meanwhile must not come
// back with its mono file, nor leave that file behind.
TEST(StereoToMono, ATrackThatLeftTheListWhileKvRanStaysGoneWithItsMonoFile) {
    // The two ways for a track to leave the list: everything cleared, or this one removed while
    // another stays.
    struct Case {
        const char *title;
        bool clearAll;
    };
    for (const Case &entry : {Case{"Clear", true}, Case{"the track removed", false}}) {
        SCOPED_TRACE(entry.title);
        MonoRig rig;
        test::FakeProcessRunner processes;
        const QString monoFolder = rig.folder.filePath(u"mono/gone.d"_s);
        const QString monoFile = monoFolder + u"/gone.wav"_s;
        // The fake runner writes no files, so the test lays out the mono file that kv would have
        // made.
        ASSERT_TRUE(QDir().mkpath(monoFolder));
        QFile written(monoFile);
        ASSERT_TRUE(written.open(QIODevice::WriteOnly));
        written.close();
        OneShot<void> kvAnswers;
        auto &rule = processes.onContaining(rig.converter, u"gone"_s);
        rule.result = ProcessResult{0, u"Fake Stereo\nfile://"_s + monoFile + u"\n"_s, {}};
        // Holds back kv's answer until the test sets the value, which leaves time to change the
        // lists while the step is waiting.
        rule.heldUntil = kvAnswers;
        processes.onContaining(rig.converter, u"kept"_s).result = ProcessResult{0, u"Stereo\nnone\n"_s, {}};
        rig.addTrack(u"gone.wav"_s);
        const auto kept = rig.addTrack(u"kept.wav"_s);

        StereoToMono &step = rig.stepWith(processes);
        test::runTaskTurning(step.zelta2Mono([&rig] { ++rig.rebuilds; }), [&] {
            // Acts once, in the moment that matters: the first call has been made but not
            // answered. Before it there is nothing to interrupt, and after it the lists have
            // already been changed.
            if (processes.calls().size() != 1 || kvAnswers.isSet()) {
                return;
            }
            if (entry.clearAll) {
                rig.instruments->clearInstruments();
                rig.files->clearFiles();
            } else {
                // Both stores lose the entry, as they are kept one to one.
                rig.instruments->removeInstrument(rig.inPath(u"gone.wav"_s));
                rig.files->removeFilesByPath({rig.inPath(u"gone.wav"_s)});
            }
            // Set after the removal, so the step gets its answer for a track that is already gone.
            kvAnswers.setValue();
        });

        const QStringList left = entry.clearAll ? QStringList{} : QStringList{rig.inPath(u"kept.wav"_s)};
        EXPECT_EQ(rig.filePaths(), left);
        EXPECT_EQ(rig.instruments->tracks.size(), static_cast<std::size_t>(left.size()));
        // No addition at all, so the mono file was not even put in the list for a moment.
        EXPECT_EQ(rig.filesAdded, 0);
        // With its track gone, nothing points at the mono file any more, so the step deletes it
        // together with its folder.
        EXPECT_FALSE(QFileInfo::exists(monoFile));
        EXPECT_FALSE(QFileInfo::exists(monoFolder));
        EXPECT_FALSE(rig.flow->isConvertingToMono);
        if (!entry.clearAll) {
            EXPECT_TRUE(kept->f2m.empty());
        }
    }
}

} // namespace
} // namespace kavrin
