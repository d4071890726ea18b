/*
 * Draws one track as a row: spinner, name pill, file name, facts text and waveform. The
 * constructor builds and lays out the child widgets once, and showTrack then pushes a track's
 * current values into them, so the same row can be refreshed repeatedly. The facts text is
 * assembled from the track's JSON information, while the waveform keeps a shared pointer to the
 * track and reads its samples at paint time.
 */
#include "features/home/track_row.h"

#include "core/models/import/instrument.h"
#include "shared/controls/zelta_spinner.h"
#include "shared/shell/zelta_app_bar.h"
#include "shared/theme/painting.h"
#include "shared/theme/readable_text_color.h"
#include "shared/theme/zelta_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

constexpr int kRowHeight = 64;

// Accepts a JSON number or numeric text; a missing key, another type or unreadable text gives no
// value, which makes the caller leave that fact out.
std::optional<double> number(const Json &info, const char *key) {
    const auto found = info.find(key);
    if (found == info.end()) {
        return std::nullopt;
    }
    if (found->is_number()) {
        return found->get<double>();
    }
    if (found->is_string()) {
        bool ok = false;
        const double value = QString::fromStdString(found->get<std::string>()).toDouble(&ok);
        return ok ? std::optional(value) : std::nullopt;
    }
    return std::nullopt;
}

bool isPendingTrack(const Instrument &track) {
    return track.type.compare(u"pending"_s, Qt::CaseInsensitive) == 0;
}

} // namespace

QString trackFactsText(const Instrument &track) {
    if (!track.info.is_object()) {
        return {};
    }
    QStringList facts;
    if (const auto seconds = number(track.info, "duration")) {
        // Rounding comes before the split into minutes and seconds, so 119.6 becomes 120 and reads
        // "2:00", never "1:60".
        const auto whole = qint64(std::llround(*seconds));
        facts << u"%1:%2"_s.arg(whole / 60).arg(whole % 60, 2, 10, QChar(u'0'));
    }
    if (const auto channels = number(track.info, "channels")) {
        const int count = int(*channels);
        facts << (count == 1 ? u"Mono"_s : count == 2 ? u"Stereo"_s : u"%1 channels"_s.arg(count));
    }
    // Zero or a negative rate is treated like a missing one; the bit depth below follows the same
    // rule.
    if (const auto rate = number(track.info, "sample_rate"); rate && *rate > 0) {
        facts << sampleRateText(*rate / 1000.0) + u" kHz"_s;
    }
    if (const auto bits = number(track.info, "bit_depth"); bits && *bits > 0) {
        facts << u"%1-bit"_s.arg(int(*bits));
    }
    return facts.join(u" · "_s);
}

WaveformView::WaveformView(QWidget *parent) : QWidget(parent) {
    setMinimumWidth(120);
}

void WaveformView::setTrack(std::shared_ptr<const Instrument> track) {
    // Shared ownership keeps the samples alive for later repaints even if the track leaves the
    // list.
    track_ = std::move(track);
    update();
}

void WaveformView::paintEvent(QPaintEvent *) {
    if (!track_ || track_->samples.empty() || width() <= 0) {
        return;
    }
    const auto &samples = track_->samples;
    const double peak = std::max(1e-9, *std::max_element(samples.begin(), samples.end(),
                                                         [](double a, double b) { return std::abs(a) < std::abs(b); }));
    const double scale = 1.0 / std::abs(peak);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = themeOf(this).colorScheme.primary;
    painter.setPen(QPen(colour, 1));
    const qreal middle = height() / 2.0;
    const qreal half = middle - 1;
    // One line per pixel column, from the loudest peak that column covers.
    const int columns = width();
    for (int x = 0; x < columns; ++x) {
        // Scales the column to a range of samples: with 1000 samples over 300 columns, column 0
        // covers 0 to 2 and column 1 covers 3 to 5.
        const auto from = std::size_t(double(x) * samples.size() / columns);
        // At least one sample per column: with 100 samples over 300 columns, columns 0, 1 and 2
        // all show sample 0 instead of leaving gaps.
        const auto to = std::max(from + 1, std::size_t(double(x + 1) * samples.size() / columns));
        double loudest = 0;
        for (std::size_t i = from; i < std::min(to, samples.size()); ++i) {
            loudest = std::max(loudest, std::abs(samples[i]));
        }
        // The floor of half a pixel each way keeps a thin centre line visible where the samples
        // are silent.
        const qreal reach = std::max<qreal>(0.5, loudest * scale * half);
        painter.drawLine(QPointF(x + 0.5, middle - reach), QPointF(x + 0.5, middle + reach));
    }
}

NamePill::NamePill(QWidget *parent) : QLabel(parent) {
    setContentsMargins(8, 3, 8, 3);
}

void NamePill::setColour(const QColor &colour) {
    if (colour == colour_) {
        return;
    }
    colour_ = colour;
    QPalette shades = palette();
    // The text colour is derived from the background, so both must change together here.
    shades.setColor(QPalette::WindowText, readableTextColor(colour));
    setPalette(shades);
    update();
}

void NamePill::paintEvent(QPaintEvent *event) {
    {
        // The inner scope ends this painter before QLabel::paintEvent opens its own; two painters
        // may not be active on one widget.
        QPainter painter(this);
        fillRoundedRect(painter, rect(), 6, colour_);
    }
    QLabel::paintEvent(event);
}

TrackRow::TrackRow(QWidget *parent)
    : QWidget(parent), spinner_(new ZeltaSpinner(18, 2, this)), name_(new NamePill(this)), file_(new QLabel(this)),
      facts_(new QLabel(this)), waveform_(new WaveformView(this)) {
    setFixedHeight(kRowHeight);
    setObjectName(u"trackRow"_s);

    name_->setMinimumWidth(140);
    name_->setMaximumWidth(220);
    QFont bold = name_->font();
    bold.setWeight(QFont::DemiBold);
    name_->setFont(bold);
    // Opacity is carried by the alpha of white text in the palette, which avoids a style sheet.
    const auto tint = [](QLabel *label, double opacity) {
        QPalette shades = label->palette();
        shades.setColor(QPalette::WindowText, QColor::fromRgbF(1, 1, 1, float(opacity)));
        label->setPalette(shades);
    };
    tint(file_, 0.85);
    tint(facts_, 0.55);
    QFont small = facts_->font();
    small.setPixelSize(11);
    facts_->setFont(small);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addStretch();
    texts->addWidget(file_);
    texts->addWidget(facts_);
    texts->addStretch();

    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(12, 8, 12, 8);
    line->setSpacing(12);
    line->addWidget(spinner_, 0, Qt::AlignVCenter);
    line->addWidget(name_, 0, Qt::AlignVCenter);
    // Width left over after the spinner and the pill is shared two to three between the texts and
    // the waveform.
    line->addLayout(texts, 2);
    line->addWidget(waveform_, 3);
}

void TrackRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    fillRoundedRect(painter, rect(), 10, QColor(255, 255, 255, 13));
}

bool TrackRow::isPending() const {
    // isHidden reports the row's own setVisible choice; isVisible would also be false for a
    // pending row whose window is not shown yet.
    return !spinner_->isHidden();
}

// The track must not be null. Call this again after changing a track, because the labels hold
// copies of its texts.
void TrackRow::showTrack(const std::shared_ptr<Instrument> &track) {
    spinner_->setVisible(isPendingTrack(*track));
    name_->setText(track->name);
    file_->setText(fileDisplayName(track->file));
    facts_->setText(trackFactsText(*track));
    name_->setColour(QColor::fromRgba(track->color));
    waveform_->setTrack(track);
}

} // namespace kavrin
