// The main window's state, in one place, and the operations of main_window.cpp that its parts
// use. Each part has a header of its own beside it. Everything here is used on the window thread
// only; worker threads see none of it and report by posted messages.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/colours.h"
#include "app/common/control_text.h"
#include "app/common/guarded_dispatch.h"
#include "app/text_windows/help_licences.h"
#include "app/rules/input_rules.h"
#include "app/rules/layout.h"
#include "plan/plan_records.h"

namespace sqm::ui {

// Message by which a preview, apply or undo reports how far it got (WPARAM count, LPARAM JobKind).
inline constexpr UINT jobProgressMessage = WM_APP + 2;

inline constexpr COLORREF bodyTextColour = RGB(50, 58, 68);
inline constexpr COLORREF clockHintColour = RGB(160, 70, 0);

struct SectionLabelRecord {
    HWND handle = nullptr;
    Rect units;
};

// All state of the main window in one place.
struct WindowState {
    HWND main = nullptr;
    std::map<int, HWND> controls;
    std::vector<SectionLabelRecord> sectionLabels;
    HWND title = nullptr;
    HWND subtitle = nullptr;
    HWND csvCaption = nullptr;
    HWND folderCaption = nullptr;
    HWND infoLine = nullptr;
    HWND detailsCaption = nullptr;
    HWND statusLine = nullptr;
    // After a preview, the cheap clock check's hint, on the info line's row; empty otherwise.
    HWND clockHint = nullptr;
    HFONT normalFont = nullptr;
    HFONT titleFont = nullptr;
    HFONT captionFont = nullptr;
    HBRUSH background = nullptr;
    TextMeasures measures;  // taken once the controls exist; fonts and scale never change
    bool initializing = true;
    bool busy = false;
    bool previewCurrent = false;
    std::vector<std::filesystem::path> csvFiles;
    std::vector<std::filesystem::path> objectFolders;
    std::vector<PlanItem> planRows;
    // The held preview; unchanging once held, so a chart job may share it while it builds.
    std::shared_ptr<const Plan> preview;
    // Counts every replacement and every reset of `preview`: a job or a window that took a
    // preview tells by it whether the preview is still the one it took.
    std::uint64_t previewGeneration = 0;
    std::filesystem::path lastProtocol;
    std::filesystem::path settingsFile;
    // The site typed into the chart window and applied there, as typed; kept with the settings.
    std::wstring chartSite;
};

extern WindowState window;
// Screen DPI / 96, fixed at process start.
extern double uiScale;

HWND createControl(int id, const wchar_t* className, const std::wstring& text, DWORD style, DWORD exStyle);
HWND controlById(int id);
void placeControl(HWND control, const Rect& units);
void layoutControls();
void updateCommandStates();
void setStatus(const std::wstring& text);
void setInfo(const std::wstring& text);
bool isChecked(int id);
int selectedChoice(int id);
int showMessage(const std::wstring& text, UINT style);
// The main window as the help and the licence window take it: their owner, font and scale.
TextWindowOwner textWindowOwner();
void showError(const std::string& message);

std::filesystem::path chooseFile(bool save, const std::vector<std::pair<std::wstring, std::wstring>>& filter,
                                 const std::filesystem::path& initial);

}  // namespace sqm::ui
