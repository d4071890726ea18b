#include "features/home/wave_forms.h"

namespace kavrin {

WaveForms::WaveForms(AppContext &, QWidget *parent) : QWidget(parent) {}

WaveForms::~WaveForms() = default;

} // namespace kavrin
