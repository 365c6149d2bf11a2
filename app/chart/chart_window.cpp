// The "Nachtverlauf" window's controller: it keeps the window's state in one record, answers its
// messages and hands the painter (chart_painter.h) a view of that record for every paint. What
// the painter draws is derived when the state changes, never while painting. The painter draws
// into an off-screen bitmap that is copied to the screen in one step, so resizing and hovering
// never flicker. The chart is built once per preview; the window only maps it to its pixels.
// Of the main window it reads only what is handed over (FollowedWindow, ChartWindowSetup) and
// the site and folders its settings keep; it asks it to select a row, to make the preview anew
// and to show a status.
#include "app/chart/chart_window.h"

#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <memory>
#include <string_view>
#include <vector>

#include "app/chart/chart_painter.h"
#include "app/common/colours.h"
#include "app/common/control_text.h"
#include "app/common/dialogs.h"
#include "app/common/gdi.h"
#include "app/common/guarded_dispatch.h"
#include "app/common/job_runner.h"
#include "app/common/text_conversion.h"
#include "app/common/text_measures.h"
#include "app/rules/chart_clock.h"
#include "app/rules/chart_steps.h"
#include "app/rules/chart_view.h"
#include "app/rules/ids.h"
#include "app/rules/input_rules.h"
#include "app/rules/layout.h"
#include "base/error.h"
#include "chart/chart_model.h"
#include "chart/chart_svg.h"
#include "clock/clock_check.h"
#include "clock/image_backgrounds.h"

namespace sqm::ui {

namespace {

const wchar_t* const chartClassName = L"VelmoraNightChart";
const wchar_t* const chartTitle = L"Velmora – Nachtverlauf";

// What a running clock check shares with its worker: the worker writes its progress, the
// window asks it to stop.
struct ClockCheckRun {
    std::atomic<bool> cancelled{false};
    std::atomic<std::size_t> done{0};
    std::atomic<std::size_t> total{0};
};

struct ClockCheckResult {
    ClockCheck check;
    bool cancelled = false;
};

// Everything the window shows, in one record: what it follows of the main window, the chart
// (the model) and how it is shown, the clock check, and what is derived from them. The derived
// parts are made when what they derive from changes, so that a paint only draws.
struct ChartWindowState {
    HWND handle = nullptr;
    // Taken from the main window when the window opens.
    ChartWindowSetup setup;
    // What the window follows of the main window, as it was handed over last.
    std::shared_ptr<const Plan> held;  // the main window's preview; null without one
    std::uint64_t heldGeneration = 0;
    bool heldCurrent = false;
    bool busy = false;                       // a preview, apply or undo runs
    std::optional<std::size_t> selectedRow;  // the preview list's
    bool rowsFollow = false;                 // a marker's plan item is a row of the preview list
    // The chart and the preview it belongs to.
    std::shared_ptr<const Plan> plan;
    // The preview generation the chart (or the build under way) belongs to; absent until a
    // preview was taken, and again when the chart must be built anew (another site).
    std::optional<std::uint64_t> generation;
    std::uint64_t build = 0;  // the build whose result the window waits for; 0: none
    std::optional<Chart> model;
    int columns = 1200;   // the pixel columns the chart's curves are reduced to
    std::string failure;  // why a held preview could not be charted
    bool current = false;
    // How it is shown.
    std::size_t night = 0;
    std::optional<std::size_t> highlighted;
    std::optional<std::size_t> hovered;
    POINT pointer{};
    bool focused = false;        // the window itself has the keyboard's focus
    ChartTextWidths textWidths;  // measured once the controls exist
    ChartWindowLayout layout;    // for the client area as it was last sized
    // The clock check of the chart's preview: the run the window waits for (0: none), its
    // shared progress, and the result once it came. A new preview drops all of it.
    std::uint64_t check = 0;
    std::shared_ptr<ClockCheckRun> checkRun;
    std::optional<ClockCheck> clock;
    std::string clockStopped;  // why the last check gave no result (cancelled, failed)
    // Derived from the above when it changes.
    std::wstring title;                                 // the toolbar's: the night, and whether stale
    std::wstring note;                                  // under the legend
    std::vector<LegendEntry> legend;                    // of the night shown
    std::vector<std::vector<ChartPoint>> shiftedLine;   // of the night shown, with a suggestion
    std::wstring clockStatus;                           // beside the check's buttons
    std::vector<std::wstring> clockLines;               // the check's result
    // The control that had the focus when the window was last deactivated; it gets it back.
    HWND lastFocus = nullptr;
};

ChartWindowState view;
// What the window asks of the main window. Kept apart from `view`, which a closing window
// empties: the main window outlives it, and the guard of the window's last messages still
// reports through it.
ChartOwner mainWindow;
// Numbers every chart build and clock check of the process, so that a result from before the
// window was closed and opened again is told from the one it waits for.
std::uint64_t jobsStarted = 0;

int px(double units) {
    return scaled(units, view.setup.scale);
}

const Chart* heldChart() {
    return view.model.has_value() ? &*view.model : nullptr;
}

const NightPanel* shownPanel() {
    return sqm::ui::shownPanel(heldChart(), view.night);
}

// The suggestion while one is shown for the chart's preview.
std::optional<double> suggestion() {
    return view.clock.has_value() ? view.clock->correctionMinutes : std::nullopt;
}

// A suggestion that confirms the correction in use leaves nothing to take over.
bool suggestionChangesCorrection() {
    return suggestion().has_value() && view.plan != nullptr &&
           !clockMatchesCorrection(*view.clock, view.plan->options.clockCorrectionMinutes);
}

// The log's curve of a night moved by the suggestion; empty while none is shown.
std::vector<std::vector<ChartPoint>> shiftedLineOf(const NightPanel& panel) {
    if (view.plan == nullptr || !view.model.has_value()) return {};
    return suggestedReadingLine(*view.plan, *view.model, panel, view.clock, view.columns);
}

// The chart, the night shown or the check's result changed: what is drawn of the night is
// derived anew, once, for every paint until the next change.
void showNight(std::size_t night) {
    view.night = night;
    const NightPanel* panel = shownPanel();
    view.legend = panel != nullptr ? legendEntries(*view.model, *panel) : std::vector<LegendEntry>{};
    view.shiftedLine = panel != nullptr ? shiftedLineOf(*panel) : std::vector<std::vector<ChartPoint>>{};
}

// The check started, made progress, ended or was dropped: its status and lines are said anew.
void showClockCheck() {
    ClockCheckProgress progress;
    progress.running = view.check != 0;
    if (progress.running) {
        progress.done = view.checkRun->done;
        progress.total = view.checkRun->total;
    }
    progress.stopped = view.clockStopped;
    view.clockStatus = toWide(clockCheckStatus(progress, view.clock));
    view.clockLines.clear();
    if (view.clock.has_value()) {
        const double inUse = view.plan != nullptr ? view.plan->options.clockCorrectionMinutes : 0;
        for (const std::string& line : windowClockCheckLines(*view.clock, inUse)) view.clockLines.push_back(toWide(line));
    }
}

ChartWindowLayout layoutFor(const RECT& client) {
    return chartWindowLayout(client.right - client.left, client.bottom - client.top, view.setup.scale,
                             view.legend.size(), view.textWidths, view.clockLines.size());
}

// What the window shows instead of a chart.
std::wstring waitingText() {
    return toWide(chartWaitingText(view.failure, view.build != 0, view.busy));
}

// The record the painter draws: the state as it stands, borrowed for one paint.
ChartPaintState paintState(std::wstring_view message) {
    ChartPaintState state;
    state.chart = heldChart();
    state.night = view.night;
    state.highlighted = view.highlighted;
    state.hovered = view.hovered;
    state.pointer = view.pointer;
    state.current = view.current;
    state.layout = view.layout;
    state.message = message;
    state.font = view.setup.font;
    state.scale = view.setup.scale;
    state.legend = view.legend;
    state.note = view.note;
    state.shiftedLine = view.shiftedLine;
    state.clockStatus = view.clockStatus;
    state.clockLines = view.clockLines;
    state.focused = view.focused;
    return state;
}

// ---- State ------------------------------------------------------------------------------------

HWND child(int id) {
    return GetDlgItem(view.handle, id);
}

// While the window waits for its chart, its buttons are disabled and the window itself holds the
// focus, so that the arrow keys work at once; the first button takes it as soon as it can.
void focusFirstButton() {
    if (GetFocus() != view.handle) return;
    for (int id : {idChartPrevious, idChartNext, idChartSave}) {
        if (IsWindowEnabled(child(id))) {
            SetFocus(child(id));
            return;
        }
    }
}

void refreshControls() {
    if (view.handle == nullptr) return;
    const std::size_t nights = view.model.has_value() ? view.model->nights.size() : 0;
    std::wstring title = view.model.has_value() ? toWide(chartToolbarTitle(*view.model, view.night)) : L"";
    if (view.model.has_value() && !view.current) title += L" · veraltet";
    view.title = title;
    SetWindowTextW(child(idChartTitle), title.c_str());
    view.note = view.model.has_value() ? toWide(chartNote(*view.model)) : L"";
    // The title and the note take a row of their own when they do not fit beside the controls.
    view.textWidths.title = labelUnits(textWidthPx(view.setup.font, title), view.setup.scale);
    view.textWidths.note =
        view.model.has_value() ? labelUnits(textWidthPx(view.setup.font, view.note), view.setup.scale) : 0;
    // The check reads the chart's preview; its suggestion is taken only into the preview it
    // was made for, and only while no job changes the window.
    const bool checkable = view.model.has_value() && view.plan != nullptr;
    SetWindowTextW(child(idChartClockCheck), view.check != 0 ? L"Abbrechen" : L"Uhr prüfen");
    const std::pair<int, bool> enabled[] = {
        {idChartPrevious, nights > 0 && view.night > 0},
        {idChartNext, nights > 0 && view.night + 1 < nights},
        {idChartSave, view.model.has_value() && nights > 0},
        {idChartClockCheck, view.check != 0 || checkable},
        {idChartClockApply, suggestionChangesCorrection() && view.current && view.check == 0 && !view.busy}};
    for (const auto& [id, on] : enabled) {
        // A disabled control drops the focus; it passes on to the next one, as in a dialog, so
        // that stepping to the last night with the keyboard leaves the keyboard working.
        HWND control = child(id);
        if (!on && GetFocus() == control) {
            SetFocus(GetNextDlgTabItem(view.handle, control, FALSE));
        }
        EnableWindow(control, on);
    }
    focusFirstButton();
}

void redraw() {
    if (view.handle != nullptr) {
        InvalidateRect(view.handle, nullptr, FALSE);
    }
}

void onChartBuilt(std::uint64_t build, JobOutcome<Chart>& outcome);

// The running check is let go: its worker stops at the next image, and its result, should it
// still come, is dropped.
void stopClockCheck() {
    if (view.checkRun != nullptr) view.checkRun->cancelled = true;
    view.checkRun.reset();
    view.check = 0;
}

void dropClockCheck() {
    stopClockCheck();
    view.clock.reset();
    view.clockStopped.clear();
    view.shiftedLine.clear();
    showClockCheck();
}

int screenColumns() {
    return std::max(1200, GetSystemMetrics(SM_CXVIRTUALSCREEN));
}

// Starts building the chart of the held preview, when it is another than the one drawn. The
// worker shares the preview, which stays unchanged while it is held, and builds on its own
// thread: a year of readings without a dated image makes hundreds of nights.
void takePreview() {
    if (view.generation == view.heldGeneration) {
        return;
    }
    view.generation = view.heldGeneration;
    view.build = 0;
    view.model.reset();
    view.failure.clear();
    view.highlighted.reset();
    view.hovered.reset();
    view.plan = view.held;
    dropClockCheck();
    showNight(0);
    if (view.held == nullptr) {
        return;
    }
    ChartOptions options;
    options.userSite = userChartSite(mainWindow.site());
    options.columns = screenColumns();
    view.columns = options.columns;
    const std::uint64_t build = ++jobsStarted;
    try {
        startJob<Chart>(view.setup.owner, [plan = view.held, options] { return buildChart(*plan, options); },
                        [build](JobOutcome<Chart>& outcome) { onChartBuilt(build, outcome); });
    } catch (const std::exception& failure) {
        view.failure = failure.what();
        return;
    }
    view.build = build;
}

// The highlighted marker follows the preview list's selected row, and the night shown with it.
void followSelection(std::optional<std::size_t> row) {
    if (!view.model.has_value() || !view.rowsFollow) {
        view.highlighted.reset();
        return;
    }
    const std::size_t night = nightForRow(*view.model, row, view.night);
    if (night != view.night) showNight(night);
    const NightPanel* panel = shownPanel();
    view.highlighted = row.has_value() && panel != nullptr && markerOf(*panel, *row) != nullptr ? row : std::nullopt;
}

void onSize();

// The window follows the main window's state as it was handed over last.
void follow() {
    takePreview();
    view.current = view.heldCurrent && view.model.has_value();
    followSelection(view.selectedRow);
    refreshControls();
    onSize();
}

// ---- Handlers -----------------------------------------------------------------------------

// The window's controls with their first texts, made from this list and measured from it; the
// site field starts with the site kept in the main window's settings.
struct ChildControl {
    int id;
    const wchar_t* className;
    const wchar_t* text;
    DWORD style;
};
const ChildControl childControls[] = {
    {idChartPrevious, L"BUTTON", L"‹ Vorherige Nacht", WS_TABSTOP},
    {idChartNext, L"BUTTON", L"Nächste Nacht ›", WS_TABSTOP},
    {idChartTitle, L"STATIC", L"", SS_ENDELLIPSIS},
    {idChartSave, L"BUTTON", L"Als SVG speichern…", WS_TABSTOP},
    {idChartClockCheck, L"BUTTON", L"Uhr prüfen", WS_TABSTOP},
    {idChartClockApply, L"BUTTON", L"Korrektur übernehmen", WS_TABSTOP},
    {idChartSiteLabel, L"STATIC", L"Standort (Breite, Länge):", SS_RIGHT},
    {idChartSite, L"EDIT", L"", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
    {idChartSiteApply, L"BUTTON", L"Übernehmen", WS_TABSTOP},
};

const wchar_t* firstText(int id) {
    for (const ChildControl& control : childControls) {
        if (control.id == id) return control.text;
    }
    return L"";
}

void createChild(HWND parent, const ChildControl& child, const std::wstring& text) {
    HWND control = CreateWindowExW(0, child.className, text.c_str(), WS_CHILD | WS_VISIBLE | child.style, 0, 0, 0, 0,
                                   parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(child.id)),
                                   GetModuleHandleW(nullptr), nullptr);
    if (control == nullptr) {
        throw Error("Windows-Steuerelement konnte nicht erstellt werden.");
    }
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(view.setup.font), TRUE);
}

// The controls' texts in the font they are drawn with, so that no text is cut whatever face
// stands in for "Segoe UI".
ChartTextWidths measuredTextWidths() {
    const auto width = [](int id) { return textWidthPx(view.setup.font, firstText(id)); };
    const int cancelWidth = textWidthPx(view.setup.font, L"Abbrechen");
    return chartTextWidths(std::max(width(idChartPrevious), width(idChartNext)), width(idChartSave),
                           width(idChartSiteLabel), width(idChartSiteApply),
                           std::max(width(idChartClockCheck), cancelWidth), width(idChartClockApply),
                           view.setup.scale);
}

LRESULT onCreate(HWND handle) {
    view.handle = handle;
    for (const ChildControl& control : childControls) {
        createChild(handle, control, control.id == idChartSite ? mainWindow.site() : control.text);
    }
    view.textWidths = measuredTextWidths();
    showClockCheck();
    return 0;
}

// The controls are placed for the client area, and the layout is kept for the paints and the
// pointer until the next change of size or content.
void onSize() {
    RECT client{};
    GetClientRect(view.handle, &client);
    view.layout = layoutFor(client);
    const ChartWindowLayout& layout = view.layout;
    const std::pair<int, Rect> places[] = {{idChartPrevious, layout.previous},
                                           {idChartNext, layout.next},
                                           {idChartTitle, layout.title},
                                           {idChartSave, layout.save},
                                           {idChartSiteLabel, layout.siteLabel},
                                           {idChartSite, layout.site},
                                           {idChartSiteApply, layout.siteApply},
                                           {idChartClockCheck, layout.clockCheck},
                                           {idChartClockApply, layout.clockApply}};
    for (const auto& [id, r] : places) {
        SetWindowPos(child(id), nullptr, r.x, r.y, r.width, r.height, SWP_NOZORDER | SWP_NOACTIVATE);
        // A label that grows repaints only its new part, and the ellipsis of its narrower text
        // would stay in the middle of the whole one ("(1 ...n 1)"): it is drawn whole.
        InvalidateRect(child(id), nullptr, TRUE);
    }
    redraw();
}

void onPaint() {
    const PaintDc screen(view.handle);
    RECT client{};
    GetClientRect(view.handle, &client);
    // Drawn off screen and copied in one step, so nothing flickers.
    const OffscreenDc memory(screen.dc(), std::max<int>(1, client.right), std::max<int>(1, client.bottom));
    const std::wstring message = waitingText();
    paintChart(memory.dc(), client, paintState(message));
    BitBlt(screen.dc(), 0, 0, client.right, client.bottom, memory.dc(), 0, 0, SRCCOPY);
}

void onMouseMove(int x, int y) {
    view.pointer = {x, y};
    std::optional<std::size_t> hovered;
    if (const NightPanel* panel = shownPanel()) {
        hovered = markerAt(*panel, view.layout.plot, x, y, px(markerHitRadiusUnits));
    }
    // The tip moves with the pointer while it stays on a marker.
    if (hovered != view.hovered || hovered.has_value()) {
        view.hovered = hovered;
        redraw();
    }
    TRACKMOUSEEVENT leave{sizeof leave, TME_LEAVE, view.handle, 0};
    TrackMouseEvent(&leave);
}

void onMouseLeave() {
    if (view.hovered.has_value()) {
        view.hovered.reset();
        redraw();
    }
}

// A clicked marker selects its row in the preview list; the list's selection change then
// highlights the marker, so both always show the same image.
void selectRow(std::optional<std::size_t> item) {
    if (item.has_value()) mainWindow.selectRow(*item);
}

void onClick(int x, int y) {
    const NightPanel* panel = shownPanel();
    if (panel == nullptr || !view.rowsFollow || view.busy) return;
    selectRow(markerAt(*panel, view.layout.plot, x, y, px(markerHitRadiusUnits)));
}

void stepNight(int step) {
    if (!view.model.has_value()) return;
    showNight(steppedNight(view.night, step, view.model->nights.size()));
    // The highlight stays with its row and shows again when its night does.
    view.hovered.reset();
    refreshControls();
    // The legend may have more or fewer rows in another night.
    onSize();
}

void saveSvg() {
    if (!view.model.has_value()) return;
    const std::filesystem::path chosen =
        dialogs().chooseFile(view.handle, true, {{L"SVG-Grafik (*.svg)", L"*.svg"}},
                             mainWindow.saveStart(L"Nachtverlauf.svg"));
    if (chosen.empty()) return;
    const std::filesystem::path path = checkChartPath(chosen);
    // The file shows what the window shows: with a suggestion, every night's shifted curve.
    Chart drawn = *view.model;
    for (NightPanel& panel : drawn.nights) panel.shiftedLine = shiftedLineOf(panel);
    writeChartSvg(path, drawn);
    mainWindow.setStatus(L"Nachtverlauf gespeichert: " + path.wstring());
}

// An empty field gives the choice back to the headers and logs; a bad one is refused with the
// parser's message and changes nothing.
void applySite() {
    const std::string text = toUtf8(windowText(child(idChartSite)));
    if (text.find_first_not_of(" \t") != std::string::npos) {
        parseSiteOption(text);  // throws the refusal before anything is kept
    }
    mainWindow.keepSite(windowText(child(idChartSite)));
    view.generation.reset();  // built anew with the site
    follow();
}

void onClockChecked(std::uint64_t check, JobOutcome<ClockCheckResult>& outcome);

// The whole check as a job: the images' backgrounds measured with progress in the window and
// stopped between images when the user cancels, then the three estimates with the site the
// chart uses.
void startClockCheck() {
    if (!view.model.has_value() || view.plan == nullptr) return;
    auto run = std::make_shared<ClockCheckRun>();
    const std::uint64_t check = ++jobsStarted;
    HWND handle = view.handle;
    startJob<ClockCheckResult>(
        view.setup.owner, [plan = view.plan, site = view.model->site.site, run, handle] {
            ClockCheckResult result;
            const BackgroundMeasurements measured = measureBackgrounds(
                *plan,
                [&run, handle](std::size_t done, std::size_t total) {
                    run->done = done;
                    run->total = total;
                    PostMessageW(handle, clockCheckProgressMessage, 0, 0);
                },
                [&run] { return run->cancelled.load(); });
            if (run->cancelled) {
                result.cancelled = true;
                return result;
            }
            result.check = fullClockCheck(*plan, site, measured.backgrounds);
            return result;
        },
        [check](JobOutcome<ClockCheckResult>& outcome) { onClockChecked(check, outcome); });
    view.clock.reset();
    view.clockStopped.clear();
    view.check = check;
    view.checkRun = run;
    showNight(view.night);  // without the suggestion's curve
    showClockCheck();
}

void onClockCheckButton() {
    if (view.check != 0) {
        stopClockCheck();
        view.clockStopped = "Uhrprüfung abgebrochen.";
        showClockCheck();
    } else {
        startClockCheck();
    }
    refreshControls();
    onSize();
}

// The suggestion goes into the main window's field as the user would type it, and the preview
// is made again as its button makes it; the chart then follows the new preview.
void applyClockCorrection() {
    const std::optional<double> suggested = suggestion();
    if (!suggested.has_value() || !suggestionChangesCorrection() || !view.current || view.busy) return;
    mainWindow.correctClock(toWide(clockCorrectionFieldText(*suggested)));
}

// Enter, sent as IDOK by the keyboard: the focused button is pressed, in the site field the
// site is applied. Windows presses a focused default button itself; a plain one is pressed here.
void onEnter() {
    HWND focus = GetFocus();
    if (focus == child(idChartSite)) {
        applySite();
    } else if (focus != nullptr && GetParent(focus) == view.handle &&
               (SendMessageW(focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0) {
        SendMessageW(focus, BM_CLICK, 0, 0);
    }
}

void onActivate(WPARAM state) {
    if (LOWORD(state) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(view.handle, focus)) view.lastFocus = focus;
        return;
    }
    // As in a dialog, the focus comes back to where it was, or goes to the first button.
    if (view.lastFocus != nullptr && IsChild(view.handle, view.lastFocus) && IsWindowEnabled(view.lastFocus)) {
        SetFocus(view.lastFocus);
    } else {
        SetFocus(view.handle);
        focusFirstButton();
    }
}

// The focus mark around the plot follows the keyboard's focus.
void onFocus(bool focused) {
    view.focused = focused;
    redraw();
}

void onCommand(int id, int code) {
    if (code != BN_CLICKED) return;
    switch (id) {
        case IDOK: onEnter(); break;
        case IDCANCEL: DestroyWindow(view.handle); break;
        case idChartSiteApply: applySite(); break;
        case idChartPrevious: stepNight(-1); break;
        case idChartNext: stepNight(+1); break;
        case idChartSave: saveSvg(); break;
        case idChartClockCheck: onClockCheckButton(); break;
        case idChartClockApply: applyClockCorrection(); break;
        default: break;
    }
}

void onClockCheckProgress() {
    if (view.check == 0) return;
    showClockCheck();
    redraw();
}

LRESULT dispatch(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: return onCreate(handle);
        case WM_SIZE: onSize(); return 0;
        case WM_PAINT: onPaint(); return 0;
        case WM_ERASEBKGND: return 1;  // the paint covers every pixel
        case WM_MOUSEMOVE: onMouseMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;
        case WM_MOUSELEAVE: onMouseLeave(); return 0;
        case WM_SETFOCUS: onFocus(true); return 0;
        case WM_KILLFOCUS: onFocus(false); return 0;
        case WM_LBUTTONDOWN: onClick(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;
        case WM_COMMAND: onCommand(LOWORD(wParam), HIWORD(wParam)); return 0;
        case clockCheckProgressMessage: onClockCheckProgress(); return 0;
        case WM_CTLCOLORSTATIC: {
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetBkColor(dc, backgroundColour);
            SetTextColor(dc, titleColour);
            return reinterpret_cast<LRESULT>(view.setup.background);
        }
        case WM_GETMINMAXINFO: {
            auto& info = *reinterpret_cast<MINMAXINFO*>(lParam);
            info.ptMinTrackSize.x = scaled(chartMinimumWidth(view.textWidths), view.setup.scale);
            info.ptMinTrackSize.y = scaled(chartMinimumHeightUnits, view.setup.scale);
            return 0;
        }
        case WM_ACTIVATE:
            onActivate(wParam);
            return 0;
        case WM_CLOSE: DestroyWindow(handle); return 0;
        case WM_DESTROY:
            if (view.handle == handle) {
                stopClockCheck();
                view = ChartWindowState{};
            }
            return 0;
        default: return DefWindowProcW(handle, message, wParam, lParam);
    }
}

LRESULT CALLBACK chartProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    return dispatchGuarded(mainWindow.showError, dispatch, handle, message, wParam, lParam);
}

// A result for another build than the one the window waits for (an older preview, another
// site, a window closed since) is dropped.
void onChartBuilt(std::uint64_t build, JobOutcome<Chart>& outcome) {
    if (view.handle == nullptr || build != view.build) return;
    view.build = 0;
    if (outcome.error.empty()) {
        view.model = std::move(outcome.result);
    } else {
        view.failure = outcome.error;
    }
    showNight(view.night);
    follow();
}

// A result for another check than the one the window waits for (a cancelled one, one of an
// older preview, of a window closed since) is dropped.
void onClockChecked(std::uint64_t check, JobOutcome<ClockCheckResult>& outcome) {
    if (view.handle == nullptr || check != view.check) return;
    view.check = 0;
    view.checkRun.reset();
    if (!outcome.error.empty()) {
        view.clockStopped = "Die Uhr konnte nicht geprüft werden: " + outcome.error;
    } else if (outcome.result.cancelled) {
        view.clockStopped = "Uhrprüfung abgebrochen.";
    } else {
        view.clock = std::move(outcome.result.check);
    }
    showNight(view.night);  // drawn anew with the suggestion
    showClockCheck();
    refreshControls();
    onSize();
}

}  // namespace

std::optional<ObserverSite> userChartSite(const std::wstring& typed) {
    const std::string text = toUtf8(typed);
    if (text.find_first_not_of(" \t") == std::string::npos) return std::nullopt;
    try {
        return parseSiteOption(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void showNightChart(const ChartWindowSetup& setup, const FollowedWindow& followed) {
    if (view.handle != nullptr && IsWindow(view.handle)) {
        ShowWindow(view.handle, IsIconic(view.handle) ? SW_RESTORE : SW_SHOW);
        SetForegroundWindow(view.handle);
        return;
    }
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW chartClass{};
    chartClass.lpfnWndProc = chartProcedure;
    chartClass.hInstance = instance;
    chartClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    chartClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    chartClass.lpszClassName = chartClassName;
    if (RegisterClassW(&chartClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        throw Error("Das Fenster Nachtverlauf konnte nicht registriert werden.");
    }
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const Rect placed = initialWindowRect({work.left, work.top, work.right - work.left, work.bottom - work.top},
                                          chartWindowWidthUnits, chartWindowHeightUnits, setup.scale);
    view.setup = setup;  // the controls are made with its font while the window is created
    mainWindow = setup.mainWindow;
    HWND handle = CreateWindowExW(0, chartClassName, chartTitle, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, placed.x,
                                  placed.y, placed.width, placed.height, setup.owner, nullptr, instance, nullptr);
    if (handle == nullptr) {
        throw Error("Das Fenster Nachtverlauf konnte nicht geoeffnet werden.");
    }
    nightChartFollowWindow(followed);
    ShowWindow(handle, SW_SHOW);
    UpdateWindow(handle);
}

void nightChartFollowWindow(const FollowedWindow& followed) {
    if (view.handle == nullptr) return;
    view.held = followed.preview;
    view.heldGeneration = followed.previewGeneration;
    view.heldCurrent = followed.previewCurrent;
    view.busy = followed.busy;
    view.selectedRow = followed.selectedRow;
    view.rowsFollow = followed.preview != nullptr && followed.rows != nullptr &&
                      rowsFollowPlan(*followed.rows, followed.preview->items);
    follow();
}

void nightChartStepMarker(int step) {
    if (view.handle == nullptr || !view.model.has_value() || !view.rowsFollow || view.busy) return;
    selectRow(steppedMarker(*view.model, view.night, view.selectedRow, step));
    // The keyboard has no pointer: the marker stepped to shows its tip (name, time, value) as
    // if pointed at, until the mouse moves.
    if (!view.highlighted.has_value()) return;
    if (const auto at = nightChartMarkerPoint(*view.highlighted)) {
        view.hovered = view.highlighted;
        view.pointer = *at;
        redraw();
    }
}

void nightChartShowRow(int row) {
    if (view.handle == nullptr || row < 0) return;
    view.selectedRow = static_cast<std::size_t>(row);
    followSelection(view.selectedRow);
    refreshControls();
    onSize();
}

void nightChartRowDeselected(int row) {
    if (row >= 0 && view.selectedRow == static_cast<std::size_t>(row)) view.selectedRow.reset();
}

HWND nightChartHandle() {
    return view.handle;
}

NightChartView nightChartView() {
    NightChartView shown;
    shown.handle = view.handle;
    shown.hasChart = view.model.has_value();
    shown.building = view.build != 0;
    shown.message = waitingText();
    shown.current = view.current;
    shown.night = view.night;
    shown.nights = view.model.has_value() ? view.model->nights.size() : 0;
    shown.highlighted = view.highlighted;
    shown.hovered = view.hovered;
    const ChartPaintState state = paintState(shown.message);
    shown.tip = chartTip(state);
    if (!shown.tip.empty() && view.handle != nullptr) {
        RECT client{};
        GetClientRect(view.handle, &client);
        HDC dc = GetDC(view.handle);
        const HGDIOBJ previous = SelectObject(dc, state.font);
        shown.tipBox = chartTipBox(dc, client, state);
        SelectObject(dc, previous);
        ReleaseDC(view.handle, dc);
    }
    if (const NightPanel* panel = shownPanel()) {
        shown.twilight = !panel->sky.empty();
        shown.legend = view.legend;
        for (const AxisTick& tick : panel->hourTicks) shown.hours.push_back(toWide(tick.label));
    }
    if (view.model.has_value()) shown.siteNote = toWide(view.model->site.text);
    shown.checking = view.check != 0;
    shown.clockStatus = view.clockStatus;
    shown.clockLines = view.clockLines;
    shown.suggestion = suggestion();
    shown.shiftedCurve = !view.shiftedLine.empty();
    shown.title = view.title;
    return shown;
}

std::optional<POINT> nightChartMarkerPoint(std::size_t item) {
    const NightPanel* panel = shownPanel();
    if (view.handle == nullptr || panel == nullptr) return std::nullopt;
    const ImageMarker* marker = markerOf(*panel, item);
    if (marker == nullptr) return std::nullopt;
    return markerPoint(*panel, view.layout.plot, *marker);
}

}  // namespace sqm::ui
