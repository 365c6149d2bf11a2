// The cheap clock check's hint beside the main window's info line.
#pragma once

namespace sqm::ui {

// Runs the cheap clock check of the preview just taken on a worker; its hint shows beside the
// info line when the meter's clock looks wrong.
void startClockHint();
// The hint goes with the preview summary it stands beside.
void clearClockHint();
// A cheap clock check is under way.
bool clockHintPending();

}  // namespace sqm::ui
