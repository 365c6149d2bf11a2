// The main window's texts' sizes that its layout needs, measured in the fonts the screen draws with.
#pragma once

#include "app/rules/layout.h"

namespace sqm::ui {

// The widths and heights the layout needs, in layout units; taken once the controls exist.
TextMeasures measureTexts();

}  // namespace sqm::ui
