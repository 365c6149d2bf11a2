// The "Nachtverlauf" window: the night chart of the held preview, opened by the button beside
// "Vorschau als CSV …". It follows the preview (a new one redraws it, a stale one greys it) and
// the preview list's selection (the selected row's marker is highlighted, a clicked marker
// selects its row). The chart is built on a worker thread, so the window answers at once
// whatever the log's length. What it shows can be read back, so a test can check it.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chart/chart_model.h"
#include "plan/plan_records.h"

namespace sqm::ui {

// What the chart window asks of the main window, which implements it and outlives the chart
// window. Everything the chart window does to the main window goes through here.
struct ChartOwner {
    // The site typed into the chart window and applied there, which the main window keeps as
    // typed with its settings.
    std::wstring (*site)() = nullptr;
    void (*keepSite)(const std::wstring& typed) = nullptr;
    // Where "Als SVG speichern…" starts, with this file name: beside the night's files.
    std::filesystem::path (*saveStart)(const wchar_t* fileName) = nullptr;
    // Selects a row of the preview list and scrolls it into view, as a click on it would.
    void (*selectRow)(std::size_t row) = nullptr;
    // The main window's status line.
    void (*setStatus)(const std::wstring& text) = nullptr;
    // Writes a clock correction into the main window's field as the user would type it and makes
    // the preview again as its button makes it.
    void (*correctClock)(const std::wstring& fieldText) = nullptr;
    // Shows what a handler of the chart window did not finish, as the main window shows errors.
    void (*showError)(const std::string& message) = nullptr;
};

// What the chart window takes from the main window when it opens: its owner, which also runs
// the chart window's jobs' completions, the font its texts are drawn in and the brush behind its
// labels, which stay the main window's, the screen's DPI / 96 and what it asks of its owner.
struct ChartWindowSetup {
    HWND owner = nullptr;
    HFONT font = nullptr;
    HBRUSH background = nullptr;
    double scale = 1;
    ChartOwner mainWindow;
};

// Message a running clock check posts to the chart window when it has measured another image.
inline constexpr UINT clockCheckProgressMessage = WM_APP + 3;

// The user's own site, which wins over the headers' and the logs', from the text typed into the
// chart window (which the main window keeps with its settings); a stored text that is no longer
// a site counts as none.
std::optional<ObserverSite> userChartSite(const std::wstring& typed);

// What the chart window follows of the main window, handed over at every change of the main
// window's state.
struct FollowedWindow {
    std::shared_ptr<const Plan> preview;           // the held preview; null without one
    std::uint64_t previewGeneration = 0;           // tells one preview from the next
    bool previewCurrent = false;                   // nothing has changed the files since the preview
    const std::vector<PlanItem>* rows = nullptr;   // the preview list's rows, borrowed for the call
    std::optional<std::size_t> selectedRow;        // the preview list's selected row
    bool busy = false;                             // a preview, apply or undo runs
};

// Called whenever the main window's state changes: takes a new preview, greys a stale one.
void nightChartFollowWindow(const FollowedWindow& followed);

// Button "Nachtverlauf …": opens the window with the main window's state as it stands, or brings
// the open one to the front.
void showNightChart(const ChartWindowSetup& setup, const FollowedWindow& followed);

// Row `row` of the preview list became selected: its marker is highlighted and its night shown.
void nightChartShowRow(int row);

// Row `row` of the preview list lost the selection. Its marker stays ringed until the main
// window's state changes next; the arrow keys then step from the marker of no row.
void nightChartRowDeselected(int row);

// The window; null while it is not open.
HWND nightChartHandle();

// What the window shows, read back for a test.
struct NightChartView {
    HWND handle = nullptr;                  // null when the window is not open
    bool hasChart = false;                  // a preview is held and could be charted
    bool building = false;                  // its chart is being built on a worker thread
    std::wstring message;                   // what the window shows while it has no night to draw
    bool current = false;                   // drawn in colour: the preview is current
    std::size_t night = 0;                  // the night shown
    std::size_t nights = 0;
    std::optional<std::size_t> highlighted; // the plan item whose marker is highlighted
    std::optional<std::size_t> hovered;     // the plan item under the pointer
    std::wstring tip;                       // the tip shown for it
    RECT tipBox{};                          // where the tip is drawn, client pixels; empty without one
    std::wstring title;                     // the toolbar's night title
    std::vector<std::wstring> hours;        // the time axis's hour labels of the night shown
    bool twilight = false;                  // the night shown has twilight bands (a site is known)
    std::wstring siteNote;                  // where the site came from
    std::vector<LegendEntry> legend;        // the legend of the night shown, as drawn
    bool checking = false;                  // the clock check runs
    std::wstring clockStatus;               // beside its buttons: progress, or what it does
    std::vector<std::wstring> clockLines;   // its result for the chart's preview, as drawn
    std::optional<double> suggestion;       // the suggested total correction, while shown
    bool shiftedCurve = false;              // the log's curve moved by it is drawn dashed
};
NightChartView nightChartView();

// Where the marker of plan item `item` is drawn in the window's client area; absent when the
// night shown has no marker for it.
std::optional<POINT> nightChartMarkerPoint(std::size_t item);

// Control ids inside the chart window: numbers of its own, apart from IDOK (1) and IDCANCEL (2),
// which the keyboard's Enter and Escape send.
enum NightChartControl : int {
    idChartPrevious = 301,
    idChartNext = 302,
    idChartTitle = 303,
    idChartSave = 304,
    idChartSiteLabel = 305,
    idChartSite = 306,
    idChartSiteApply = 307,
    idChartClockCheck = 308,  // "Uhr prüfen", "Abbrechen" while the check runs
    idChartClockApply = 309,  // "Korrektur übernehmen"
};

// The window's keyboard, asked by the message loop before anything else handles a message:
// Tab and Shift+Tab cycle through its controls with a visible focus, the arrow keys step from
// marker to marker (selecting the row in the preview list), Enter presses the focused button or
// applies the site typed into the site field, and Escape closes the window. True when the
// message was handled.
bool nightChartPreTranslate(MSG& message);

// Selects the row of the marker one step back (-1) or on (+1) in time order, as the arrow keys
// do; nothing while a job runs or when the markers stand for no rows.
void nightChartStepMarker(int step);

}  // namespace sqm::ui
