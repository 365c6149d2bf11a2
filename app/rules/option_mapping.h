// The preview options as the window's controls hold them (the values the settings keep), and
// their translation into the RunOptions a preview job receives.
#pragma once

#include "app/rules/settings_rules.h"
#include "plan/plan_records.h"

namespace sqm::ui {

// The job's options. Throws sqm::Error ("Ungueltige Zahl: ...") for an edit that holds no
// number; the maximum gap is parsed before the clock correction, so its error wins.
RunOptions runOptionsFrom(const SettingsValues& controls);

}  // namespace sqm::ui
