// The main window: process start, the controls, fonts and colours, the layout, the rule that
// enables the commands, the closing rule and the window procedure that dispatches every message
// to the part of the window it belongs to.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "app/chart/chart_window.h"
#include "app/rules/command_states.h"
#include "app/common/dialogs.h"
#include "app/rules/ids.h"
#include "app/rules/input_rules.h"
#include "app/rules/layout.h"
#include "app/main/velmora_app.h"
#include "app/main/window.h"
#include "base/error.h"
#include "plan/plan_records.h"
#include "velmora_version.h"
#include "app/common/list_views.h"
#include "app/common/multiline_edit.h"
#include "app/common/text_conversion.h"
#include "app/common/text_measures.h"
#include "app/main/main_measures.h"
#include "app/main/clock_hint.h"
#include "app/main/commands.h"
#include "app/main/inputs.h"
#include "app/main/jobs.h"
#include "app/main/keyboard.h"
#include "app/main/preview_list.h"
#include "app/text_windows/help_licences.h"

namespace sqm::ui {

// The one state object all parts of the window work on, so only one main window can be open at a
// time. openMainWindow resets it.
WindowState window;
// Pixels per layout unit. startProcess sets it from the screen's resolution before any window
// exists.
double uiScale = 1.0;

namespace {

const wchar_t* const windowClassName = L"VelmoraWindow";
const wchar_t* const windowTitle = L"Velmora · Lumerix → FITS";

// The zero width lets Windows derive it from the height. Windows substitutes another font when the
// named face is missing, so a handle returned here does not prove that the text is drawn in that
// face.
HFONT createUiFont(int height, int weight) {
    return CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Segoe UI");
}

// The caption font is the normal font in bold; the captions keep the normal font when the
// system cannot make it.
HFONT createCaptionFont() {
    // Reading the description back from the finished font keeps height, face and quality the same
    // as the normal font's; only the weight differs.
    LOGFONTW font{};
    if (GetObjectW(window.normalFont, sizeof font, &font) == 0) {
        return nullptr;
    }
    font.lfWeight = 600;
    return CreateFontIndirectW(&font);
}

// Passes id 0, so createControl does not enter the control in window.controls. The caller has to
// keep the handle, because controlById cannot find it later.
HWND createStatic(const std::wstring& text, DWORD style = 0) {
    return createControl(0, L"STATIC", text, style, 0);
}

// A label is known only by its position in window.sectionLabels: slotHandle turns a slot into that
// index. Labels must therefore be added in the order in which sectionLabels() lists them.
void addSectionLabel(const std::wstring& text, const Rect& units) {
    HWND label = createStatic(text);
    window.sectionLabels.push_back({label, units});
}

// Builds an input list with a name and a location column. LVS_SHOWSELALWAYS keeps the selected
// rows visible when the focus moves on to a button such as the one that removes them.
void createFileList(int id, const wchar_t* firstColumn) {
    HWND list = createControl(id, WC_LISTVIEWW, L"", WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS, WS_EX_CLIENTEDGE);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_DOUBLEBUFFER | LVS_EX_LABELTIP | LVS_EX_FULLROWSELECT);
    addListExtras(list, {window.main, window.normalFont, uiScale});
    const wchar_t* titles[] = {firstColumn, L"Speicherort"};
    for (int column = 0; column < 2; ++column) {
        LVCOLUMNW format{};
        format.mask = LVCF_TEXT | LVCF_WIDTH;
        format.fmt = LVCFMT_LEFT;
        // A starting width only; layoutControls sets both columns from the computed layout.
        format.cx = scaled(180, uiScale);
        format.pszText = const_cast<wchar_t*>(titles[column]);
        SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&format));
    }
}

// Every status text, measured in the list's own font: the font that replaces "Segoe UI" where it
// is missing may be wider, and "Wiederhergestellt" must still fit.
int longestStatusWidth(HWND list) {
    int longest = 0;
    // The loop relies on the status values running without gaps from 0 to Restored as the last
    // one. A value added behind Restored would not be measured, and its text could be cut off.
    for (int status = 0; status <= static_cast<int>(ItemStatus::Restored); ++status) {
        const std::wstring text = toWide(statusText(static_cast<ItemStatus>(status)));
        longest = std::max(longest, static_cast<int>(SendMessageW(list, LVM_GETSTRINGWIDTHW, 0,
                                                                  reinterpret_cast<LPARAM>(text.c_str()))));
    }
    return longest;
}

// One row at most can be selected here, unlike in the input lists, since selectedPreviewRow and
// the details pane deal with a single row.
void createPreviewList() {
    HWND list = createControl(idPreviewList, WC_LISTVIEWW, L"",
                              WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, WS_EX_CLIENTEDGE);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_DOUBLEBUFFER | LVS_EX_LABELTIP | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    SendMessageW(list, LVM_SETBKCOLOR, 0, RGB(255, 255, 255));
    SendMessageW(list, LVM_SETTEXTBKCOLOR, 0, RGB(255, 255, 255));
    addListExtras(list, {window.main, window.normalFont, uiScale});
    // Widths in units, scaled when the column is inserted: at a scale of 1.5 the 350 of the new
    // name becomes 525 pixels. The status column is measured instead. Widths and titles are
    // matched by position, so both arrays and the loop bound must change together.
    const int widths[] = {100, 245, 178, 65, 82, 350, 430};
    const wchar_t* titles[] = {L"Status", L"Originaldatei / Ordner", L"Aufnahme / Mittelwert", L"SQM",
                               L"Abstand s", L"Neuer Name", L"Hinweis / FITS-Zeitquelle"};
    for (int column = 0; column < 7; ++column) {
        LVCOLUMNW format{};
        format.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        format.fmt = LVCFMT_LEFT;
        format.cx =
            column == 0 ? statusColumnWidth(uiScale, longestStatusWidth(list)) : scaled(widths[column], uiScale);
        format.pszText = const_cast<wchar_t*>(titles[column]);
        format.iSubItem = column;
        SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&format));
    }
}

// The box has no sort style, so items keep the order given here. selectedChoice reports a choice
// by its index, which means that reordering or inserting items changes the meaning of the numbers
// its callers get.
void createChoice(int id, std::initializer_list<const wchar_t*> items) {
    HWND combo = createControl(id, L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0);
    for (const wchar_t* item : items) {
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    }
    // Selecting by message sends no CBN_SELCHANGE, so the preset does not reach onCommand as a
    // change by the user.
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
}

// Setting the check by message raises no BN_CLICKED either; only a real click reaches onCommand
// and marks the preview stale.
void createCheckBox(int id, const std::wstring& text, bool checked = true) {
    HWND box = createControl(id, L"BUTTON", text, WS_TABSTOP | BS_AUTOCHECKBOX, 0);
    SendMessageW(box, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void createButton(int id, const std::wstring& text, DWORD style = 0) {
    createControl(id, L"BUTTON", text, WS_TABSTOP | style, 0);
}

// Creation order is tab order.
void createControls() {
    // createControl has already given the title the normal font; the next message replaces it with
    // the larger one. The fonts must exist before this function runs.
    window.title = createStatic(L"Velmora");
    SendMessageW(window.title, WM_SETFONT, reinterpret_cast<WPARAM>(window.titleFont), TRUE);
    window.subtitle = createStatic(
        L"SQM je Aufnahme und Filter · Mehrere Nächte gemeinsam · Gesamt-SQM am Hauptordner.");
    window.csvCaption = createStatic(L"Lumerix-CSV-Dateien (0)");
    window.folderCaption = createStatic(L"Objektordner (0)");
    window.captionFont = createCaptionFont();
    if (window.captionFont != nullptr) {
        SendMessageW(window.csvCaption, WM_SETFONT, reinterpret_cast<WPARAM>(window.captionFont), TRUE);
        SendMessageW(window.folderCaption, WM_SETFONT, reinterpret_cast<WPARAM>(window.captionFont), TRUE);
    }

    createFileList(idCsvList, L"Dateiname");
    createButton(idAddCsv, L"CSV hinzufügen …");
    createButton(idRemoveCsv, L"Entfernen");
    createButton(idClearCsv, L"Leeren");
    createFileList(idFolderList, L"Ordnername");
    createButton(idAddFolder, L"Ordner hinzufügen …");
    createButton(idRemoveFolders, L"Entfernen");
    createButton(idClearFolders, L"Leeren");

    // The five labels go in by index, 0 to 4, although the boxes are created between them.
    // Swapping two of these calls would put their texts in each other's place.
    const auto& labels = sectionLabels();
    addSectionLabel(toWide(labels[0].text), labels[0].units);
    addSectionLabel(toWide(labels[1].text), labels[1].units);
    createChoice(idCsvTimeBase, {L"Ortszeit Österreich / Deutschland (MEZ/MESZ)", L"UTC", L"UTC+1 (fester Versatz)",
                                 L"UTC+2 (fester Versatz)"});
    createChoice(idFitsTimeBase, {L"Automatisch (TIMESYS, sonst UTC)", L"Ortszeit Österreich / Deutschland (MEZ/MESZ)",
                                  L"UTC erzwingen", L"UTC+1 (fester Versatz)", L"UTC+2 (fester Versatz)"});
    addSectionLabel(toWide(labels[2].text), labels[2].units);
    addSectionLabel(toWide(labels[3].text), labels[3].units);
    addSectionLabel(toWide(labels[4].text), labels[4].units);
    createChoice(idReferenceInstant, {L"Belichtungsmitte (Start + EXPTIME / 2)", L"Belichtungsbeginn"});
    createControl(idMaxGap, L"EDIT", L"1000", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE);
    createControl(idClockCorrection, L"EDIT", L"0", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE);
    createCheckBox(idIncludeSubfolders, L"Unterordner einbeziehen");
    createCheckBox(idRenameFiles, L"Dateinamen ergänzen: _SQM_20.85");
    createCheckBox(idRenameFolders, L"Ordnernamen ergänzen: Filter + Hauptordner (Gesamt-SQM)");
    createCheckBox(idWriteHeader, L"SQM auch in den FITS-Header schreiben (mag/arcsec²)");
    createCheckBox(idHeaderValues, L"Messwerte aus FITS-Header", false);

    window.infoLine = createStatic(L"CSV-Dateien und Objektordner hinzufügen oder ins Fenster ziehen.");
    createPreviewList();
    window.detailsCaption = createStatic(L"Details zur ausgewählten Datei oder zum Ordner");
    // The details wrap (no ES_AUTOHSCROLL), so a row's note is visible without scrolling sideways.
    HWND details =
        createControl(idDetails, L"EDIT", L"Eine Zeile auswählen, um Dateinamen und Zeitstempel zu prüfen.",
                      WS_VSCROLL | WS_TABSTOP | ES_READONLY | ES_MULTILINE | ES_AUTOVSCROLL, WS_EX_CLIENTEDGE);
    // A multiline edit control asks the dialog manager for all keys, so without this call Tab
    // would not lead on to the buttons.
    letTabLeave(details);

    createButton(idPreview, L"1. Vorschau erstellen", BS_DEFPUSHBUTTON);
    createButton(idApply, L"2. Anwenden");
    createButton(idUndo, L"Rückgängig …");
    createButton(idExport, L"Vorschau als CSV …");
    createButton(idNightChart, L"Nachtverlauf …");
    createButton(idLicences, L"Lizenzen");
    createButton(idHelp, L"Hilfe");
    // A handle here also tells others that the controls exist: onSize does no layout and
    // preTranslateMessage does not touch the button frames while it is null.
    window.statusLine = createStatic(L"Bereit · Windows 64-Bit · Version " VELMORA_VERSION, SS_ENDELLIPSIS);
    // Created last, so that the labels before it keep their places in the creation order.
    window.clockHint = createStatic(L"", SS_ENDELLIPSIS);
    // createControl makes every control visible, so the empty hint has to be hidden explicitly.
    ShowWindow(window.clockHint, SW_HIDE);
}

// Maps a layout slot to its control. Named slots are tested first, other positive slots are
// control ids, and the rest count down from sectionLabelSlot(0). An unknown positive slot throws
// in controlById, while an unknown label slot gives null, which layoutControls skips.
HWND slotHandle(int slot) {
    switch (slot) {
        case slotTitle: return window.title;
        case slotSubtitle: return window.subtitle;
        case slotCsvCaption: return window.csvCaption;
        case slotFolderCaption: return window.folderCaption;
        case slotInfoLine: return window.infoLine;
        case slotDetailsCaption: return window.detailsCaption;
        case slotStatusLine: return window.statusLine;
        default: break;
    }
    if (slot > 0) {
        return controlById(slot);
    }
    // If sectionLabelSlot(0) were -10, slot -12 would give index 2. A negative difference becomes
    // a huge number through the cast, so the one comparison below rejects both ends.
    const std::size_t label = static_cast<std::size_t>(sectionLabelSlot(0) - slot);
    return label < window.sectionLabels.size() ? window.sectionLabels[label].handle : nullptr;
}

// ---- Message handlers -------------------------------------------------------------------------

// The main window's state as the chart window follows it.
FollowedWindow followedWindow() {
    // The rows are handed over by address, not copied. The address stays valid because window is a
    // global object, but the contents change with each new preview.
    return {window.preview, window.previewGeneration, window.previewCurrent, &window.planRows, selectedPreviewRow(),
            window.busy};
}

// The main window as the chart window asks of it.
ChartWindowSetup chartSetup() {
    // The callbacks capture nothing and read the global window when they are called, so they see
    // the folders, files and site of that moment, not those from when the chart was opened.
    ChartOwner owner;
    owner.site = [] { return window.chartSite; };
    owner.keepSite = [](const std::wstring& typed) { window.chartSite = typed; };
    owner.saveStart = [](const wchar_t* fileName) {
        return saveDialogStart(window.objectFolders, window.csvFiles, fileName);
    };
    owner.selectRow = selectPreviewRow;
    owner.setStatus = setStatus;
    owner.correctClock = [](const std::wstring& fieldText) {
        // The field must be filled before the command is sent, since startPreview reads its
        // options from the controls. Sending the button's own command keeps the busy check in
        // onCommand in force for the chart as well.
        setText(controlById(idClockCorrection), fieldText);
        SendMessageW(window.main, WM_COMMAND, MAKEWPARAM(idPreview, BN_CLICKED),
                     reinterpret_cast<LPARAM>(controlById(idPreview)));
    };
    owner.showError = showError;
    return {window.main, window.normalFont, window.background, uiScale, owner};
}

// Runs inside CreateWindowExW, before openMainWindow has the handle. The order matters:
// createControl needs the parent handle and the normal font, measuring needs the controls, and the
// layout needs the measures.
LRESULT onCreate(HWND handle) {
    window.main = handle;
    window.background = CreateSolidBrush(backgroundColour);
    window.normalFont = createUiFont(normalFontHeight(uiScale), 400);
    window.titleFont = createUiFont(titleFontHeight(uiScale), 600);
    createControls();
    window.measures = measureTexts();
    // The command line is applied after the stored settings, so what it sets is set last. Only
    // then does the initializing flag fall.
    locateSettings();
    loadSettings();
    applyCommandLine();
    window.initializing = false;
    // Remembered folders without a log would leave the preview button disabled without a word.
    if (const InputState state = currentInputState(); state.hasFolders && !state.hasLogs && !state.headerValues) {
        setInfo(toWide(inputGuidanceText(state)));
    }
    // Looks up the lists and command buttons by id, so it cannot run before createControls has
    // finished.
    updateCommandStates();
    layoutControls();
    DragAcceptFiles(handle, TRUE);
    return 0;
}

void onSize() {
    // A size message can arrive before the controls exist; onCreate does the first layout itself.
    if (window.statusLine != nullptr) {
        layoutControls();
    }
}

// A running job must end before the window goes: its thread reports to this window and the
// settings would be saved from a half-changed state.
void onClose() {
    if (window.busy) {
        setStatus(L"Bitte den laufenden Vorgang abwarten. Das Fenster kann danach geschlossen werden.");
        MessageBeep(MB_ICONINFORMATION);
        return;
    }
    // Without a settings file nothing is saved. Saving comes before DestroyWindow, because the
    // controls that hold the values go with the window.
    if (!window.settingsFile.empty()) {
        saveSettings();
    }
    DestroyWindow(window.main);
}

// Returning 1 tells Windows that the background is done. The window class has no brush of its own,
// so this is the only place that fills the area around the controls.
LRESULT onEraseBackground(HDC dc) {
    RECT client{};
    GetClientRect(window.main, &client);
    FillRect(dc, &client, window.background);
    return 1;
}

// The minimum never exceeds the work area of the window's monitor, so on a small or highly
// scaled screen the whole window, bottom buttons included, stays on the screen.
LRESULT onGetMinMaxInfo(HWND handle, MINMAXINFO& info) {
    MONITORINFO monitor{};
    // GetMonitorInfoW fails unless the size is filled in first.
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(handle, MONITOR_DEFAULTTONEAREST), &monitor);
    const Size minimum = minimumTrackSize(uiScale, {monitor.rcWork.right - monitor.rcWork.left,
                                                     monitor.rcWork.bottom - monitor.rcWork.top});
    info.ptMinTrackSize.x = minimum.width;
    info.ptMinTrackSize.y = minimum.height;
    return 0;
}

// Read-only edit controls send this message too, so the details pane takes the window's background
// as well as the labels. The brush returned stays the window's own and is freed in
// releaseWindowResources.
LRESULT onCtlColorStatic(HDC dc, HWND control) {
    SetBkColor(dc, backgroundColour);
    SetTextColor(dc, control == window.title ? titleColour : control == window.clockHint ? clockHintColour : bodyTextColour);
    return reinterpret_cast<LRESULT>(window.background);
}

// The results are passed back to the list view, since some notifications, custom drawing among
// them, are steered by the value returned.
LRESULT onNotify(const NMHDR& header) {
    switch (header.idFrom) {
        case idCsvList:
        case idFolderList: return onInputListNotify(header);
        case idPreviewList: return onPreviewListNotify(header);
        default: return 0;
    }
}

void onCommand(int id, int code) {
    // Code and id are tested together because the numbers of notification codes overlap between
    // control classes: CBN_SELCHANGE has the same value as BN_PAINT. A change of an input marks
    // the preview stale before the busy check is reached.
    if (code == EN_CHANGE && (id == idMaxGap || id == idClockCorrection)) {
        markPreviewStale();
        return;
    }
    if (code == CBN_SELCHANGE && (id == idCsvTimeBase || id == idFitsTimeBase || id == idReferenceInstant)) {
        markPreviewStale();
        return;
    }
    // Clicks, F5 from the keyboard code and the chart's clock correction all arrive as BN_CLICKED,
    // so they share the checks below.
    if (code != BN_CLICKED) {
        return;
    }
    switch (id) {
        case idIncludeSubfolders:
        case idRenameFiles:
        case idRenameFolders:
        case idWriteHeader:
        case idHeaderValues: markPreviewStale(); return;
        default: break;
    }
    // Every command below would start or change something a running job depends on; their
    // controls are disabled then, and a message that arrives anyway is ignored.
    if (window.busy) {
        return;
    }
    switch (id) {
        case idAddCsv: pickPaths(idCsvList); break;
        case idAddFolder: pickPaths(idFolderList); break;
        case idRemoveCsv: removeSelected(idCsvList); break;
        case idRemoveFolders: removeSelected(idFolderList); break;
        // Clearing is setting an empty list, so both take the same path through setList.
        case idClearCsv: setList(idCsvList, {}); break;
        case idClearFolders: setList(idFolderList, {}); break;
        case idPreview: startPreview(); break;
        case idApply: startApply(); break;
        case idUndo: startUndo(); break;
        case idExport: exportPreview(); break;
        case idNightChart:
            // Setup and state are built anew for each call, so the chart gets the current preview
            // and selection even if it was opened before.
            showNightChart(chartSetup(), followedWindow());
            break;
        case idHelp: showHelp(textWindowOwner()); break;
        case idLicences: showLicences(textWindowOwner()); break;
        default: break;
    }
}

// The job messages come from worker threads by way of the message queue, so their handlers run on
// the window's thread and may touch controls and state without locks.
LRESULT dispatch(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: return onCreate(handle);
        // Ends the loop in runApplication; the 0 becomes the exit code of the process.
        case WM_DESTROY: PostQuitMessage(0); return 0;
        case WM_SIZE: onSize(); return 0;
        case WM_CLOSE: onClose(); return 0;
        case WM_ERASEBKGND: return onEraseBackground(reinterpret_cast<HDC>(wParam));
        case WM_GETMINMAXINFO: return onGetMinMaxInfo(handle, *reinterpret_cast<MINMAXINFO*>(lParam));
        case WM_CTLCOLORSTATIC: return onCtlColorStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        case WM_NOTIFY: return onNotify(*reinterpret_cast<const NMHDR*>(lParam));
        case WM_COMMAND: onCommand(LOWORD(wParam), HIWORD(wParam)); return 0;
        case WM_DROPFILES: onDropFiles(reinterpret_cast<HDROP>(wParam)); return 0;
        // The dialog manager asks this when Enter is pressed. The answer counts only with
        // DC_HASDEFID in the high word; the low word names the button to press.
        case DM_GETDEFID: return MAKELRESULT(defaultButtonId(), DC_HASDEFID);
        case jobFinishedMessage: onJobFinished(lParam); return 0;
        case jobProgressMessage: onJobProgress(wParam, lParam); return 0;
        default: return DefWindowProcW(handle, message, wParam, lParam);
    }
}

// A C++ exception must not travel through the system code that calls a window procedure, so
// dispatch is not called directly; showError is handed along for reporting.
LRESULT CALLBACK windowProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    return dispatchGuarded(showError, dispatch, handle, message, wParam, lParam);
}

}  // namespace

// ---- Shared operations ------------------------------------------------------------------------

HWND createControl(int id, const wchar_t* className, const std::wstring& text, DWORD style, DWORD exStyle) {
    // The control starts with no size and gets its place from layoutControls. For a child window
    // the menu argument carries the control id, which comes back in WM_COMMAND and WM_NOTIFY.
    HWND control = CreateWindowExW(exStyle, className, text.c_str(), style | WS_CHILD | WS_VISIBLE, 0, 0, 0, 0,
                                   window.main, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   GetModuleHandleW(nullptr), nullptr);
    if (control == nullptr) {
        throw Error("Windows-Steuerelement konnte nicht erstellt werden.");
    }
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(window.normalFont), TRUE);
    // Only controls with an id can be found through controlById. Ids must be unique, as a second
    // control with the same id would replace the first in the map.
    if (id != 0) {
        window.controls[id] = control;
    }
    return control;
}

// An id that was never created throws std::out_of_range instead of giving null, so callers need no
// null check but must not come before createControls.
HWND controlById(int id) {
    return window.controls.at(id);
}

// A moved control draws itself anew instead of taking its old pixels along: copied one by one,
// a control could carry a piece of a neighbour that had just been drawn where it stood.
constexpr UINT placeFlags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS;

void placeControl(HWND control, const Rect& units) {
    const Rect pixels = scaled(units, uiScale);
    SetWindowPos(control, nullptr, pixels.x, pixels.y, pixels.width, pixels.height, placeFlags);
}

// All controls move in one batch, so the window is repainted once for the new layout and
// nothing of the old one stays behind.
void layoutControls() {
    RECT client{};
    GetClientRect(window.main, &client);
    // Passed on in creation order, which is also the order slotHandle uses to find a label again.
    std::vector<Rect> labels;
    for (const SectionLabelRecord& label : window.sectionLabels) {
        labels.push_back(label.units);
    }
    const MainLayout layout =
        computeMainLayout(client.right - client.left, client.bottom - client.top, uiScale, labels, window.measures);
    std::vector<std::pair<HWND, Rect>> moves;  // the last placement of a control is its place
    for (const Placement& placement : layout.placements) {
        HWND control = slotHandle(placement.slot);
        if (control == nullptr) {
            continue;
        }
        // A control placed twice keeps its first position in the list but takes the later
        // rectangle, so it is moved only once.
        auto known = std::find_if(moves.begin(), moves.end(), [&](const auto& move) { return move.first == control; });
        if (known != moves.end()) {
            known->second = placement.units;
        } else {
            moves.emplace_back(control, placement.units);
        }
    }
    // The info line shares its row with the clock hint while one is shown.
    if (auto info = std::find_if(moves.begin(), moves.end(), [](const auto& move) { return move.first == window.infoLine; });
        info != moves.end() && window.clockHint != nullptr) {
        // Whether a hint is shown is decided by its text, not by its visibility. With an empty
        // hint the text is not measured and 0 is passed as its width.
        const bool hintShown = GetWindowTextLengthW(window.clockHint) > 0;
        const int infoText = hintShown ? unscaled(textWidthPx(window.normalFont, windowText(window.infoLine)), uiScale) : 0;
        const InfoRow row = infoRowWithHint(info->second, infoText, hintShown);
        // The info line's rectangle is written before the hint is appended, because appending may
        // reallocate the vector and leave the iterator dangling.
        info->second = row.info;
        moves.emplace_back(window.clockHint, row.hint);
    }
    bool movedTogether = false;
    if (HDWP batch = BeginDeferWindowPos(static_cast<int>(moves.size()))) {
        for (const auto& [control, units] : moves) {
            const Rect pixels = scaled(units, uiScale);
            // The batch handle may change with each call, so the returned one must be used for the
            // next. After a null the batch is lost and must not be ended.
            batch =
                DeferWindowPos(batch, control, nullptr, pixels.x, pixels.y, pixels.width, pixels.height, placeFlags);
            if (batch == nullptr) {
                break;
            }
        }
        movedTogether = batch != nullptr && EndDeferWindowPos(batch);
    }
    // If the batch could not be started, filled or finished, each control is placed singly;
    // repeating a move that already took effect does no harm.
    if (!movedTogether) {
        for (const auto& [control, units] : moves) {
            placeControl(control, units);
        }
    }
    for (int list : {idCsvList, idFolderList}) {
        // These widths are already pixels and are not scaled again, unlike the rectangles above.
        SendMessageW(controlById(list), LVM_SETCOLUMNWIDTH, 0, layout.inputNameColumnPx);
        SendMessageW(controlById(list), LVM_SETCOLUMNWIDTH, 1, layout.inputLocationColumnPx);
    }
    // Everything is drawn anew, frames included. Combo boxes shrink themselves to their closed
    // height without redrawing, and a list whose scroll bar comes or goes leaves its header's end
    // on its border; the pieces they leave behind would otherwise stay until something covers them.
    RedrawWindow(window.main, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

// Gathers the facts afresh from the state and the lists, and leaves the decision to commandStates.
// It has to be called after each change of the busy flag, the inputs, the selection or the
// preview, since the buttons do not follow by themselves.
void updateCommandStates() {
    CommandFacts facts;
    facts.busy = window.busy;
    facts.previewCurrent = window.previewCurrent;
    facts.csvFiles = window.csvFiles.size();
    facts.objectFolders = window.objectFolders.size();
    facts.headerValues = isChecked(idHeaderValues);
    HWND csvList = controlById(idCsvList);
    HWND folderList = controlById(idFolderList);
    facts.csvRows = static_cast<std::size_t>(SendMessageW(csvList, LVM_GETITEMCOUNT, 0, 0));
    facts.folderRows = static_cast<std::size_t>(SendMessageW(folderList, LVM_GETITEMCOUNT, 0, 0));
    facts.csvSelected = static_cast<std::size_t>(SendMessageW(csvList, LVM_GETSELECTEDCOUNT, 0, 0));
    facts.folderSelected = static_cast<std::size_t>(SendMessageW(folderList, LVM_GETSELECTEDCOUNT, 0, 0));
    facts.hasPreview = window.preview != nullptr;
    for (const CommandState& state : commandStates(facts, window.planRows)) {
        EnableWindow(controlById(state.id), state.enabled ? TRUE : FALSE);
    }
    // Every change of the preview or its state passes here, so the chart follows it from here.
    nightChartFollowWindow(followedWindow());
}

void setStatus(const std::wstring& text) {
    setText(window.statusLine, text);
}

// Also clears the clock hint, so a hint that is to stand beside a text has to be set after it.
// finishPreview starts the hint after filling the list and the summary.
void setInfo(const std::wstring& text) {
    setText(window.infoLine, text);
    clearClockHint();
}

bool isChecked(int id) {
    return SendMessageW(controlById(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// The result is a zero-based index, or -1 when nothing is selected; createChoice selects the first
// item, so a box starts at 0.
int selectedChoice(int id) {
    return static_cast<int>(SendMessageW(controlById(id), CB_GETCURSEL, 0, 0));
}

int showMessage(const std::wstring& text, UINT style) {
    return dialogs().messageBox(window.main, text, style);
}

TextWindowOwner textWindowOwner() {
    return {window.main, window.normalFont, uiScale};
}

void showError(const std::string& message) {
    showMessage(toWide(message), MB_ICONERROR);
}

std::filesystem::path chooseFile(bool save, const std::vector<std::pair<std::wstring, std::wstring>>& filter,
                                 const std::filesystem::path& initial) {
    return dialogs().chooseFile(window.main, save, filter, initial);
}

// ---- Process --------------------------------------------------------------------------------

void startProcess(HINSTANCE instance) {
    using SetContext = BOOL(WINAPI*)(HANDLE);
    // The function is looked up at run time because older Windows versions lack it; linking to it
    // directly would keep the program from starting there. The older call takes its place.
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    FARPROC setContext = user32 != nullptr ? GetProcAddress(user32, "SetProcessDpiAwarenessContext") : nullptr;
    if (setContext != nullptr) {
        reinterpret_cast<SetContext>(reinterpret_cast<void*>(setContext))(DPI_AWARENESS_CONTEXT_SYSTEM_AWARE);
    } else {
        SetProcessDPIAware();
    }
    HDC screen = GetDC(nullptr);
    // A resolution of 96 gives 1.0 and 144 gives 1.5. The awareness must be declared first, as
    // Windows would otherwise report 96 on a scaled screen. System awareness keeps one scale for
    // the whole run, so it is read only once.
    uiScale = GetDeviceCaps(screen, LOGPIXELSX) / 96.0;
    ReleaseDC(nullptr, screen);

    // Shell dialogs need a single-threaded apartment on the thread that opens them. endProcess
    // closes it again.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    // Without an icon resource numbered 1 the system's standard application icon is used, so the
    // class is never left without one for that reason.
    if (windowClass.hIcon == nullptr) {
        windowClass.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    }
    windowClass.hIconSm = windowClass.hIcon;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = windowClassName;
    RegisterClassExW(&windowClass);
}

// Returns null when the window cannot be created. WM_CREATE is handled within CreateWindowExW, so
// on success the controls, settings and layout are already in place before the window is shown.
HWND openMainWindow(HINSTANCE instance, int showCommand) {
    // Every window starts from the same state; a test program opens one after another.
    window = WindowState{};
    // The work area leaves out the taskbar. The size of 1240 by 900 is the wanted one in units,
    // which initialWindowRect fits to that area and the scale.
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const Rect placed = initialWindowRect({work.left, work.top, work.right - work.left, work.bottom - work.top},
                                          1240, 900, uiScale);
    // The window paints only around its controls: erasing under them made labels, buttons and
    // list rows vanish after a resize until something repainted them.
    HWND handle = CreateWindowExW(0, windowClassName, windowTitle, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, placed.x,
                                  placed.y, placed.width, placed.height, nullptr, nullptr, instance, nullptr);
    if (handle == nullptr) {
        return nullptr;
    }
    ShowWindow(handle, showCommand);
    UpdateWindow(handle);
    return handle;
}

// Called after the window is gone, since its controls draw with these fonts and the brush. Each
// handle is set to null once freed, so a second call does nothing.
void releaseWindowResources() {
    for (HFONT* font : {&window.normalFont, &window.titleFont, &window.captionFont}) {
        if (*font != nullptr) {
            DeleteObject(*font);
            *font = nullptr;
        }
    }
    if (window.background != nullptr) {
        DeleteObject(window.background);
        window.background = nullptr;
    }
}

void endProcess() {
    releaseWindowResources();
    CoUninitialize();
}

int runApplication(HINSTANCE instance, int showCommand) {
    startProcess(instance);
    if (openMainWindow(instance, showCommand) == nullptr) {
        return 1;
    }
    MSG message{};
    // The loop ends at WM_QUIT, which gives 0, and also at an error, which gives -1.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // A message used up here must not be dispatched again: the shortcuts have acted on it
        // already, and the dialog manager delivers the messages it accepts itself.
        if (!preTranslateMessage(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    endProcess();
    return static_cast<int>(message.wParam);
}

}  // namespace sqm::ui
