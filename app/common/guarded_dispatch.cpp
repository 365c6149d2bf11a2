// No exception crosses a window procedure back into the system.
#include "app/common/guarded_dispatch.h"

#include <exception>

namespace sqm::ui {

LRESULT dispatchGuarded(ErrorShower showError, LRESULT (*dispatch)(HWND, UINT, WPARAM, LPARAM), HWND handle,
                        UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        return dispatch(handle, message, wParam, lParam);
    } catch (const std::exception& failure) {
        showError(failure.what());
    } catch (...) {
        showError("Unerwarteter Fehler.");
    }
    return DefWindowProcW(handle, message, wParam, lParam);
}

}  // namespace sqm::ui
