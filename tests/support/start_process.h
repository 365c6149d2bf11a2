#pragma once

#ifdef _WIN32
#include <windows.h>

#include <string>

namespace sqm::test {

// CreateProcessW, tried again a few times when the new process died while it was starting up
// (ERROR_INTERNAL_ERROR). Wine reports that under heavy load before the child ran any code of
// its own, so nothing has happened yet and starting it again is safe. Any other failure, or the
// last one, is returned as CreateProcessW returned it, with GetLastError() still set.
BOOL startProcess(const std::wstring& program, std::wstring& commandLine, BOOL inheritHandles,
                  STARTUPINFOW& startup, PROCESS_INFORMATION& process);

}  // namespace sqm::test
#endif
