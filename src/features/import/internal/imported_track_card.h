#pragma once

#include "features/import/internal/audio_player.h"
#include "features/import/internal/track_facts.h"
#include "models/change_notifier.h"
#include "ui/controls/pressable.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace kavrin {

class Instrument;
class ProviderContainer;
class WaveformScrubber;
class ZeltaSpinner;

// The play / pause glyph or the open / close chevron of an imported card's header.
class CardGlyphButton : public Pressable {
    Q_OBJECT
public:
    enum class Glyph { play, pause, chevronDown, chevronUp };

    CardGlyphButton(Glyph glyph, QWidget *parent = nullptr);
    void setGlyph(Glyph glyph);
    Glyph glyph() const { return glyph_; }
    void setColour(const QColor &colour);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Glyph glyph_;
    QColor colour_;
};

// The left card of a row: the file as it was dropped. Its name, play and open toggles on the
// list's one player, the scrubber while open, and the facts once classified. It keeps no state of
// its own: what it shows lives in its track, so it survives the list's rebuilds.
class ImportedTrackSquare : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClosedHeight = 70;
    static constexpr int kOpenHeight = 120;
    static constexpr int kMarginLeft = 8;
    static constexpr int kMarginRight = 10;
    static constexpr int kHeaderHeight = 30;
    static constexpr int kScrubberBand = 50;
    static constexpr int kFirstPeakPoints = 1000;
    static constexpr QRgb kSilentBorder = 0x33C9C9C9;
    static constexpr QRgb kSilentFill = 0x33909090;
    static constexpr QRgb kPlainFill = 0x33000000;

    // What the list hands every card.
    struct Hooks {
        ProviderContainer *providers = nullptr;
        std::shared_ptr<AudioPlayer> player;
        std::function<std::unique_ptr<FrameTicker>()> makeTicker;
        // Makes the list rebuild.
        std::function<void()> onChanged;
        // The list's peak fetch; the card asks when played or opened, again after a failed fetch.
        std::function<void(int points, const std::shared_ptr<Instrument> &track)> getWave;
    };

    explicit ImportedTrackSquare(QWidget *parent = nullptr);

    // The fonts its texts show in.
    static std::vector<QFont> fonts();

    void setHooks(Hooks hooks);
    // The list's build: shows the track as it is now.
    void showTrack(const std::shared_ptr<Instrument> &track);

    // The play icon: plays or pauses this file; every other track stops playing.
    void togglePlay();
    // The arrow: opening plays the file, closing pauses it; every other card closes.
    void toggleOpen();

    CardGlyphButton *playButton() const { return play_; }
    CardGlyphButton *openButton() const { return open_; }
    QLabel *nameLabel() const { return name_; }
    QLabel *channelsLabel() const { return channels_; }
    QLabel *rateLabel() const { return rate_; }
    QLabel *depthLabel() const { return depth_; }
    QWidget *factsLine() const { return facts_; }
    // Null while the card is closed or its track pending.
    WaveformScrubber *scrubber() const;
    bool showsSpinner() const;
    QColor borderColour() const { return border_; }
    QColor fillColour() const { return fill_; }
    // The card's box inside its margins.
    QRectF boxRect() const;

    // From half the window width.
    static int waveformWidth(int windowWidth) { return windowWidth / 2 - 92; }
    static int nameWidth(int windowWidth) { return windowWidth / 2 - 188; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void refreshLook();
    void refreshFacts();
    void refreshScrubber();
    void startPlayback(Instrument &track);
    void pausePlayback(Instrument &track);
    void askForPeaks();
    void changed();
    int windowWidth() const;
    SessionFormat sessionFormat() const;

    Hooks hooks_;
    std::shared_ptr<Instrument> track_;
    Subscriptions stores_;
    Subscriptions selection_;

    QWidget *header_;
    CardGlyphButton *play_;
    QLabel *name_;
    CardGlyphButton *open_;
    ZeltaSpinner *spinner_;
    QWidget *band_;
    QPointer<WaveformScrubber> scrubber_;
    QWidget *facts_;
    QLabel *channels_;
    QLabel *rate_;
    QLabel *depth_;
    QColor border_;
    QColor fill_;
};

} // namespace kavrin
