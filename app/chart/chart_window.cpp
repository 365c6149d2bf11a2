// The "Nachtverlauf" window's controller: it keeps the window's state, answers its messages and
// hands the painter (chart_painter.h) a record of that state for every paint. The painter draws
// into an off-screen bitmap that is copied to the screen in one step, so resizing and hovering
// never flicker. The chart is built once per preview; the window only maps it to its pixels.
#include "app/chart/chart_window.h"

#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <memory>
#include <vector>

#include "app/chart/chart_painter.h"
#include "app/rules/chart_steps.h"
#include "app/rules/chart_view.h"
#include "app/common/dialogs.h"
#include "app/common/gdi.h"
#include "app/rules/ids.h"
#include "app/rules/input_rules.h"
#include "app/main/jobs.h"
#include "app/rules/layout.h"
#include "app/main/window.h"
#include "base/error.h"
#include "chart/chart_model.h"
#include "chart/chart_svg.h"
#include "clock/clock_check.h"
#include "clock/image_backgrounds.h"
#include "app/common/text_conversion.h"
#include "app/common/text_measures.h"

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

struct ChartWindowState {
    HWND handle = nullptr;
    std::shared_ptr<const Plan> plan;  // the preview the chart belongs to
    // The preview generation the chart (or the build under way) belongs to; absent until a
    // preview was taken, and again when the chart must be built anew (another site).
    std::optional<std::uint64_t> generation;
    std::uint64_t build = 0;  // the build whose result the window waits for; 0: none
    std::optional<Chart> chart;
    std::string failure;  // why a held preview could not be charted
    bool current = false;
    bool rowsFollow = false;
    std::size_t night = 0;
    std::optional<std::size_t> highlighted;
    std::optional<std::size_t> hovered;
    POINT pointer{};
    ChartTextWidths textWidths;  // measured once the controls exist
    // The clock check of the chart's preview: the run the window waits for (0: none), its
    // shared progress, and the result once it came. A new preview drops all of it.
    std::uint64_t check = 0;
    std::shared_ptr<ClockCheckRun> checkRun;
    std::optional<ClockCheck> clock;
    std::string clockStatus;  // why the last check gave no result (cancelled, failed)
    // The shifted curve of the night it was made for, made once per night and result.
    std::optional<std::size_t> shiftedNight;
    std::vector<std::vector<ChartPoint>> shiftedLine;
};

ChartWindowState chart;
// Numbers every chart build of the process, so that a result from before the window was closed
// and opened again is told from the one it waits for.
std::uint64_t buildsStarted = 0;
std::uint64_t checksStarted = 0;
// The control that had the focus when the window was last deactivated; it gets it back.
HWND lastFocus = nullptr;

int px(double units) {
    return scaled(units, uiScale);
}

const Chart* heldChart() {
    return chart.chart.has_value() ? &*chart.chart : nullptr;
}

const NightPanel* shownPanel() {
    return sqm::ui::shownPanel(heldChart(), chart.night);
}

std::size_t legendCount() {
    const NightPanel* panel = shownPanel();
    return panel != nullptr ? legendEntries(*chart.chart, *panel).size() : 0;
}

std::vector<std::wstring> clockLines() {
    std::vector<std::wstring> lines;
    if (chart.clock.has_value()) {
        const double inUse = chart.plan != nullptr ? chart.plan->options.clockCorrectionMinutes : 0;
        for (const std::string& line : windowClockCheckLines(*chart.clock, inUse)) lines.push_back(toWide(line));
    }
    return lines;
}

// The suggestion while one is shown for the chart's preview.
std::optional<double> suggestion() {
    return chart.clock.has_value() ? chart.clock->correctionMinutes : std::nullopt;
}

// A suggestion that confirms the correction in use leaves nothing to take over.
bool suggestionChangesCorrection() {
    return suggestion().has_value() && chart.plan != nullptr &&
           !clockMatchesCorrection(*chart.clock, chart.plan->options.clockCorrectionMinutes);
}

std::wstring clockStatus() {
    if (chart.check != 0) {
        const std::size_t total = chart.checkRun->total;
        return toWide(total > 0 ? clockProgressText(chart.checkRun->done, total) : "Uhr wird geprüft …");
    }
    if (!chart.clockStatus.empty()) return toWide(chart.clockStatus);
    if (suggestion().has_value()) return L"Gestrichelt: der Verlauf des Logs mit der vorgeschlagenen Korrektur";
    if (chart.clock.has_value()) return L"";
    return L"Prüft die Uhr des Messgeräts an den Aufnahmen und am Himmel.";
}

// The log's curve of a night moved from the correction in use to the suggested one: later by
// their difference in minutes. Empty while no suggestion is shown.
std::vector<std::vector<ChartPoint>> shiftedLineOf(const NightPanel& panel) {
    const std::optional<double> suggested = suggestion();
    if (!suggested.has_value() || chart.plan == nullptr || !chart.chart.has_value()) return {};
    const double shift = (*suggested - chart.plan->options.clockCorrectionMinutes) * 60.0;
    return shiftedReadingLine(chart.plan->measurements.readings, panel, chart.chart->maxGapSeconds, shift,
                              std::max(1200, GetSystemMetrics(SM_CXVIRTUALSCREEN)));
}

// The shown night's, made once per night and result: the painter asks for it at every paint.
const std::vector<std::vector<ChartPoint>>& shiftedLine() {
    const NightPanel* panel = shownPanel();
    if (panel == nullptr) {
        chart.shiftedLine.clear();
        chart.shiftedNight.reset();
    } else if (chart.shiftedNight != chart.night) {
        chart.shiftedLine = shiftedLineOf(*panel);
        chart.shiftedNight = chart.night;
    }
    return chart.shiftedLine;
}

ChartWindowLayout currentLayout() {
    RECT client{};
    GetClientRect(chart.handle, &client);
    return chartWindowLayout(client.right - client.left, client.bottom - client.top, uiScale, legendCount(),
                             chart.textWidths, chart.clock.has_value() ? clockCheckLines(*chart.clock).size() : 0);
}

// What the window shows instead of a chart.
std::wstring waitingText() {
    return toWide(chartWaitingText(chart.failure, chart.build != 0, window.busy));
}

// The record the painter draws: the state as it stands, mapped to this client area.
ChartPaintState paintState() {
    ChartPaintState state;
    state.chart = heldChart();
    state.night = chart.night;
    state.highlighted = chart.highlighted;
    state.hovered = chart.hovered;
    state.pointer = chart.pointer;
    state.current = chart.current;
    state.layout = currentLayout();
    state.message = waitingText();
    state.font = window.normalFont;
    state.scale = uiScale;
    state.shiftedLine = shiftedLine();
    state.clockStatus = clockStatus();
    state.clockLines = clockLines();
    state.focused = chart.handle != nullptr && GetFocus() == chart.handle;
    return state;
}

// ---- State ------------------------------------------------------------------------------------

HWND child(int id) {
    return GetDlgItem(chart.handle, id);
}

// While the window waits for its chart, its buttons are disabled and the window itself holds the
// focus, so that the arrow keys work at once; the first button takes it as soon as it can.
void focusFirstButton() {
    if (GetFocus() != chart.handle) return;
    for (int id : {idChartPrevious, idChartNext, idChartSave}) {
        if (IsWindowEnabled(child(id))) {
            SetFocus(child(id));
            return;
        }
    }
}

void refreshControls() {
    if (chart.handle == nullptr) return;
    const std::size_t nights = chart.chart.has_value() ? chart.chart->nights.size() : 0;
    std::wstring title = chart.chart.has_value() ? toWide(chartToolbarTitle(*chart.chart, chart.night)) : L"";
    if (chart.chart.has_value() && !chart.current) title += L" · veraltet";
    SetWindowTextW(child(idChartTitle), title.c_str());
    // The title and the note take a row of their own when they do not fit beside the controls.
    chart.textWidths.title = labelUnits(textWidthPx(window.normalFont, title), uiScale);
    chart.textWidths.note =
        chart.chart.has_value() ? labelUnits(textWidthPx(window.normalFont, toWide(chartNote(*chart.chart))), uiScale) : 0;
    // The check reads the chart's preview; its suggestion is taken only into the preview it
    // was made for, and only while no job changes the window.
    const bool checkable = chart.chart.has_value() && chart.plan != nullptr;
    SetWindowTextW(child(idChartClockCheck), chart.check != 0 ? L"Abbrechen" : L"Uhr prüfen");
    const std::pair<int, bool> enabled[] = {
        {idChartPrevious, nights > 0 && chart.night > 0},
        {idChartNext, nights > 0 && chart.night + 1 < nights},
        {idChartSave, chart.chart.has_value() && nights > 0},
        {idChartClockCheck, chart.check != 0 || checkable},
        {idChartClockApply, suggestionChangesCorrection() && chart.current && chart.check == 0 && !window.busy}};
    for (const auto& [id, on] : enabled) {
        // A disabled control drops the focus; it passes on to the next one, as in a dialog, so
        // that stepping to the last night with the keyboard leaves the keyboard working.
        HWND control = child(id);
        if (!on && GetFocus() == control) {
            SetFocus(GetNextDlgTabItem(chart.handle, control, FALSE));
        }
        EnableWindow(control, on);
    }
    focusFirstButton();
}

void redraw() {
    if (chart.handle != nullptr) {
        InvalidateRect(chart.handle, nullptr, FALSE);
    }
}

std::optional<std::size_t> selectedRow() {
    const int row = static_cast<int>(
        SendMessageW(controlById(idPreviewList), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    return row >= 0 ? std::optional<std::size_t>(static_cast<std::size_t>(row)) : std::nullopt;
}

void onChartBuilt(std::uint64_t build, JobOutcome<Chart>& outcome);

// The running check is let go: its worker stops at the next image, and its result, should it
// still come, is dropped.
void stopClockCheck() {
    if (chart.checkRun != nullptr) chart.checkRun->cancelled = true;
    chart.checkRun.reset();
    chart.check = 0;
}

void dropClockCheck() {
    stopClockCheck();
    chart.clock.reset();
    chart.clockStatus.clear();
    chart.shiftedLine.clear();
    chart.shiftedNight.reset();
}

// Starts building the chart of the held preview, when it is another than the one drawn. The
// worker shares the preview, which stays unchanged while it is held, and builds on its own
// thread: a year of readings without a dated image makes hundreds of nights.
void takePreview() {
    if (chart.generation == window.previewGeneration) {
        return;
    }
    chart.generation = window.previewGeneration;
    chart.build = 0;
    chart.chart.reset();
    chart.failure.clear();
    chart.highlighted.reset();
    chart.hovered.reset();
    chart.night = 0;
    chart.plan = window.preview;
    dropClockCheck();
    if (window.preview == nullptr) {
        return;
    }
    ChartOptions options;
    options.userSite = userChartSite();
    options.columns = std::max(1200, GetSystemMetrics(SM_CXVIRTUALSCREEN));
    const std::uint64_t build = ++buildsStarted;
    try {
        startJob<Chart>([plan = window.preview, options] { return buildChart(*plan, options); },
                        [build](JobOutcome<Chart>& outcome) { onChartBuilt(build, outcome); });
    } catch (const std::exception& failure) {
        chart.failure = failure.what();
        return;
    }
    chart.build = build;
}

// The highlighted marker follows the preview list's selected row, and the night shown with it.
void followSelection(std::optional<std::size_t> row) {
    if (!chart.chart.has_value() || !chart.rowsFollow) {
        chart.highlighted.reset();
        return;
    }
    chart.night = nightForRow(*chart.chart, row, chart.night);
    const NightPanel* panel = shownPanel();
    chart.highlighted = row.has_value() && panel != nullptr && markerOf(*panel, *row) != nullptr ? row : std::nullopt;
}

// ---- Handlers -----------------------------------------------------------------------------

void createChild(HWND parent, int id, const wchar_t* className, const wchar_t* text, DWORD style) {
    HWND control = CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                                   nullptr);
    if (control == nullptr) {
        throw Error("Windows-Steuerelement konnte nicht erstellt werden.");
    }
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(window.normalFont), TRUE);
}

// The controls' texts in the font they are drawn with, so that no text is cut whatever face
// stands in for "Segoe UI".
ChartTextWidths measuredTextWidths() {
    const auto width = [](int id) { return textWidthPx(window.normalFont, windowText(child(id))); };
    const int cancelWidth = textWidthPx(window.normalFont, L"Abbrechen");
    return chartTextWidths(std::max(width(idChartPrevious), width(idChartNext)), width(idChartSave),
                           width(idChartSiteLabel), width(idChartSiteApply),
                           std::max(width(idChartClockCheck), cancelWidth), width(idChartClockApply), uiScale);
}

LRESULT onCreate(HWND handle) {
    chart.handle = handle;
    createChild(handle, idChartPrevious, L"BUTTON", L"‹ Vorherige Nacht", WS_TABSTOP);
    createChild(handle, idChartNext, L"BUTTON", L"Nächste Nacht ›", WS_TABSTOP);
    createChild(handle, idChartTitle, L"STATIC", L"", SS_ENDELLIPSIS);
    createChild(handle, idChartSave, L"BUTTON", L"Als SVG speichern…", WS_TABSTOP);
    createChild(handle, idChartClockCheck, L"BUTTON", L"Uhr prüfen", WS_TABSTOP);
    createChild(handle, idChartClockApply, L"BUTTON", L"Korrektur übernehmen", WS_TABSTOP);
    createChild(handle, idChartSiteLabel, L"STATIC", L"Standort (Breite, Länge):", SS_RIGHT);
    createChild(handle, idChartSite, L"EDIT", window.chartSite.c_str(), WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL);
    createChild(handle, idChartSiteApply, L"BUTTON", L"Übernehmen", WS_TABSTOP);
    chart.textWidths = measuredTextWidths();
    return 0;
}

void onSize() {
    const ChartWindowLayout layout = currentLayout();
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
    const PaintDc screen(chart.handle);
    RECT client{};
    GetClientRect(chart.handle, &client);
    // Drawn off screen and copied in one step, so nothing flickers.
    const OffscreenDc memory(screen.dc(), std::max<int>(1, client.right), std::max<int>(1, client.bottom));
    paintChart(memory.dc(), client, paintState());
    BitBlt(screen.dc(), 0, 0, client.right, client.bottom, memory.dc(), 0, 0, SRCCOPY);
}

void onMouseMove(int x, int y) {
    chart.pointer = {x, y};
    std::optional<std::size_t> hovered;
    if (const NightPanel* panel = shownPanel()) {
        hovered = markerAt(*panel, currentLayout().plot, x, y, px(markerHitRadiusUnits));
    }
    // The tip moves with the pointer while it stays on a marker.
    if (hovered != chart.hovered || hovered.has_value()) {
        chart.hovered = hovered;
        redraw();
    }
    TRACKMOUSEEVENT leave{sizeof leave, TME_LEAVE, chart.handle, 0};
    TrackMouseEvent(&leave);
}

void onMouseLeave() {
    if (chart.hovered.has_value()) {
        chart.hovered.reset();
        redraw();
    }
}

// A clicked marker selects its row in the preview list; the list's selection change then
// highlights the marker, so both always show the same image.
void selectRow(std::optional<std::size_t> item) {
    if (!item.has_value() || *item >= window.planRows.size()) return;
    HWND list = controlById(idPreviewList);
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(*item), reinterpret_cast<LPARAM>(&state));
    SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(*item), FALSE);
}

void onClick(int x, int y) {
    const NightPanel* panel = shownPanel();
    if (panel == nullptr || !chart.rowsFollow || window.busy) return;
    selectRow(markerAt(*panel, currentLayout().plot, x, y, px(markerHitRadiusUnits)));
}

void stepNight(int step) {
    if (!chart.chart.has_value()) return;
    chart.night = steppedNight(chart.night, step, chart.chart->nights.size());
    // The highlight stays with its row and shows again when its night does.
    chart.hovered.reset();
    refreshControls();
    // The legend may have more or fewer rows in another night.
    onSize();
}

void saveSvg() {
    if (!chart.chart.has_value()) return;
    const std::filesystem::path chosen =
        dialogs().chooseFile(chart.handle, true, {{L"SVG-Grafik (*.svg)", L"*.svg"}},
                             saveDialogStart(window.objectFolders, window.csvFiles, L"Nachtverlauf.svg"));
    if (chosen.empty()) return;
    const std::filesystem::path path = checkChartPath(chosen);
    // The file shows what the window shows: with a suggestion, every night's shifted curve.
    Chart drawn = *chart.chart;
    for (NightPanel& panel : drawn.nights) panel.shiftedLine = shiftedLineOf(panel);
    writeChartSvg(path, drawn);
    setStatus(L"Nachtverlauf gespeichert: " + path.wstring());
}

// An empty field gives the choice back to the headers and logs; a bad one is refused with the
// parser's message and changes nothing.
void applySite() {
    const std::string text = toUtf8(windowText(child(idChartSite)));
    if (text.find_first_not_of(" \t") != std::string::npos) {
        parseSiteOption(text);  // throws the refusal before anything is kept
    }
    window.chartSite = windowText(child(idChartSite));
    chart.generation.reset();  // built anew with the site
    nightChartFollowWindow();
}

void onClockChecked(std::uint64_t check, JobOutcome<ClockCheckResult>& outcome);

// The whole check as a job: the images' backgrounds measured with progress in the window and
// stopped between images when the user cancels, then the three estimates with the site the
// chart uses.
void startClockCheck() {
    if (!chart.chart.has_value() || chart.plan == nullptr) return;
    auto run = std::make_shared<ClockCheckRun>();
    const std::uint64_t check = ++checksStarted;
    HWND handle = chart.handle;
    startJob<ClockCheckResult>(
        [plan = chart.plan, site = chart.chart->site.site, run, handle] {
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
    chart.clock.reset();
    chart.clockStatus.clear();
    chart.shiftedNight.reset();
    chart.check = check;
    chart.checkRun = run;
}

void onClockCheckButton() {
    if (chart.check != 0) {
        stopClockCheck();
        chart.clockStatus = "Uhrprüfung abgebrochen.";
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
    if (!suggested.has_value() || !suggestionChangesCorrection() || !chart.current || window.busy) return;
    setText(controlById(idClockCorrection), toWide(clockCorrectionFieldText(*suggested)));
    SendMessageW(window.main, WM_COMMAND, MAKEWPARAM(idPreview, BN_CLICKED),
                 reinterpret_cast<LPARAM>(controlById(idPreview)));
}

// Enter, sent as IDOK by the keyboard: the focused button is pressed, in the site field the
// site is applied. Windows presses a focused default button itself; a plain one is pressed here.
void onEnter() {
    HWND focus = GetFocus();
    if (focus == child(idChartSite)) {
        applySite();
    } else if (focus != nullptr && GetParent(focus) == chart.handle &&
               (SendMessageW(focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0) {
        SendMessageW(focus, BM_CLICK, 0, 0);
    }
}

void onActivate(WPARAM state) {
    if (LOWORD(state) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(chart.handle, focus)) lastFocus = focus;
        return;
    }
    // As in a dialog, the focus comes back to where it was, or goes to the first button.
    if (lastFocus != nullptr && IsChild(chart.handle, lastFocus) && IsWindowEnabled(lastFocus)) {
        SetFocus(lastFocus);
    } else {
        SetFocus(chart.handle);
        focusFirstButton();
    }
}

void onCommand(int id, int code) {
    if (code != BN_CLICKED) return;
    switch (id) {
        case IDOK: onEnter(); break;
        case IDCANCEL: DestroyWindow(chart.handle); break;
        case idChartSiteApply: applySite(); break;
        case idChartPrevious: stepNight(-1); break;
        case idChartNext: stepNight(+1); break;
        case idChartSave: saveSvg(); break;
        case idChartClockCheck: onClockCheckButton(); break;
        case idChartClockApply: applyClockCorrection(); break;
        default: break;
    }
}

LRESULT dispatch(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: return onCreate(handle);
        case WM_SIZE: onSize(); return 0;
        case WM_PAINT: onPaint(); return 0;
        case WM_ERASEBKGND: return 1;  // the paint covers every pixel
        case WM_MOUSEMOVE: onMouseMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;
        case WM_MOUSELEAVE: onMouseLeave(); return 0;
        // The focus mark around the plot follows the keyboard's focus.
        case WM_SETFOCUS:
        case WM_KILLFOCUS: redraw(); return 0;
        case WM_LBUTTONDOWN: onClick(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;
        case WM_COMMAND: onCommand(LOWORD(wParam), HIWORD(wParam)); return 0;
        case clockCheckProgressMessage: redraw(); return 0;
        case WM_CTLCOLORSTATIC: {
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetBkColor(dc, backgroundColour);
            SetTextColor(dc, titleColour);
            return reinterpret_cast<LRESULT>(window.background);
        }
        case WM_GETMINMAXINFO: {
            auto& info = *reinterpret_cast<MINMAXINFO*>(lParam);
            info.ptMinTrackSize.x = scaled(chartMinimumWidth(chart.textWidths), uiScale);
            info.ptMinTrackSize.y = scaled(chartMinimumHeightUnits, uiScale);
            return 0;
        }
        case WM_ACTIVATE:
            onActivate(wParam);
            return 0;
        case WM_CLOSE: DestroyWindow(handle); return 0;
        case WM_DESTROY:
            if (chart.handle == handle) {
                stopClockCheck();
                chart = ChartWindowState{};
                lastFocus = nullptr;
            }
            return 0;
        default: return DefWindowProcW(handle, message, wParam, lParam);
    }
}

LRESULT CALLBACK chartProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    return dispatchGuarded(dispatch, handle, message, wParam, lParam);
}

// A result for another build than the one the window waits for (an older preview, another
// site, a window closed since) is dropped.
void onChartBuilt(std::uint64_t build, JobOutcome<Chart>& outcome) {
    if (chart.handle == nullptr || build != chart.build) return;
    chart.build = 0;
    if (outcome.error.empty()) {
        chart.chart = std::move(outcome.result);
    } else {
        chart.failure = outcome.error;
    }
    nightChartFollowWindow();
}

// A result for another check than the one the window waits for (a cancelled one, one of an
// older preview, of a window closed since) is dropped.
void onClockChecked(std::uint64_t check, JobOutcome<ClockCheckResult>& outcome) {
    if (chart.handle == nullptr || check != chart.check) return;
    chart.check = 0;
    chart.checkRun.reset();
    if (!outcome.error.empty()) {
        chart.clockStatus = "Die Uhr konnte nicht geprüft werden: " + outcome.error;
    } else if (outcome.result.cancelled) {
        chart.clockStatus = "Uhrprüfung abgebrochen.";
    } else {
        chart.clock = std::move(outcome.result.check);
    }
    chart.shiftedNight.reset();  // drawn anew with the suggestion
    refreshControls();
    onSize();
}

}  // namespace

std::optional<ObserverSite> userChartSite() {
    const std::string text = toUtf8(window.chartSite);
    if (text.find_first_not_of(" \t") == std::string::npos) return std::nullopt;
    try {
        return parseSiteOption(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void showNightChart() {
    if (chart.handle != nullptr && IsWindow(chart.handle)) {
        ShowWindow(chart.handle, IsIconic(chart.handle) ? SW_RESTORE : SW_SHOW);
        SetForegroundWindow(chart.handle);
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
                                          chartWindowWidthUnits, chartWindowHeightUnits, uiScale);
    HWND handle = CreateWindowExW(0, chartClassName, chartTitle, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, placed.x,
                                  placed.y, placed.width, placed.height, window.main, nullptr, instance, nullptr);
    if (handle == nullptr) {
        throw Error("Das Fenster Nachtverlauf konnte nicht geoeffnet werden.");
    }
    nightChartFollowWindow();
    ShowWindow(handle, SW_SHOW);
    UpdateWindow(handle);
}

void nightChartFollowWindow() {
    if (chart.handle == nullptr) return;
    takePreview();
    chart.current = window.previewCurrent && chart.chart.has_value();
    chart.rowsFollow = window.preview != nullptr && rowsFollowPlan(window.planRows, window.preview->items);
    followSelection(selectedRow());
    refreshControls();
    onSize();
}

void nightChartStepMarker(int step) {
    if (chart.handle == nullptr || !chart.chart.has_value() || !chart.rowsFollow || window.busy) return;
    selectRow(steppedMarker(*chart.chart, chart.night, selectedRow(), step));
    // The keyboard has no pointer: the marker stepped to shows its tip (name, time, value) as
    // if pointed at, until the mouse moves.
    if (!chart.highlighted.has_value()) return;
    if (const auto at = nightChartMarkerPoint(*chart.highlighted)) {
        chart.hovered = chart.highlighted;
        chart.pointer = *at;
        redraw();
    }
}

void nightChartShowRow(int row) {
    if (chart.handle == nullptr || row < 0) return;
    followSelection(static_cast<std::size_t>(row));
    refreshControls();
    onSize();
}

NightChartView nightChartView() {
    NightChartView view;
    view.handle = chart.handle;
    view.hasChart = chart.chart.has_value();
    view.building = chart.build != 0;
    view.message = waitingText();
    view.current = chart.current;
    view.night = chart.night;
    view.nights = chart.chart.has_value() ? chart.chart->nights.size() : 0;
    view.highlighted = chart.highlighted;
    view.hovered = chart.hovered;
    const ChartPaintState state = paintState();
    view.tip = chartTip(state);
    if (!view.tip.empty() && chart.handle != nullptr) {
        RECT client{};
        GetClientRect(chart.handle, &client);
        HDC dc = GetDC(chart.handle);
        const HGDIOBJ previous = SelectObject(dc, state.font);
        view.tipBox = chartTipBox(dc, client, state);
        SelectObject(dc, previous);
        ReleaseDC(chart.handle, dc);
    }
    if (const NightPanel* panel = shownPanel()) {
        view.twilight = !panel->sky.empty();
        view.legend = legendEntries(*chart.chart, *panel);
        for (const AxisTick& tick : panel->hourTicks) view.hours.push_back(toWide(tick.label));
    }
    if (chart.chart.has_value()) view.siteNote = toWide(chart.chart->site.text);
    view.checking = chart.check != 0;
    view.clockStatus = clockStatus();
    view.clockLines = clockLines();
    view.suggestion = suggestion();
    view.shiftedCurve = !shiftedLine().empty();
    if (chart.handle != nullptr) view.title = windowText(child(idChartTitle));
    return view;
}

std::optional<POINT> nightChartMarkerPoint(std::size_t item) {
    const NightPanel* panel = shownPanel();
    if (chart.handle == nullptr || panel == nullptr) return std::nullopt;
    const ImageMarker* marker = markerOf(*panel, item);
    if (marker == nullptr) return std::nullopt;
    return markerPoint(*panel, currentLayout().plot, *marker);
}

}  // namespace sqm::ui
