#pragma once
// The application style: Fusion with the spin-box arrows of the guide panel, so every
// spin box of the program looks and hit-tests alike.
#include "guidetab/GuideSpinBox.h"

class TarvolentSpinBoxStyle : public VerticalSpinButtonStyle {
public:
    TarvolentSpinBoxStyle();
};
