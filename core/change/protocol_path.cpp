/*
 * Builds a protocol name from a UTC second and probes the folder until a name is free; the
 * overload without an instant supplies the system clock's current second.
 */
#include "change/protocol_path.h"

#include <chrono>
#include <string>
#include <string_view>
#include <system_error>

#include "base/error.h"
#include "base/utf8.h"
#include "change/header_backup.h"
#include "change/protocol_format.h"
#include "time/instant.h"
#include "platform/platform.h"

namespace sqm {
namespace {

constexpr std::string_view protocolPrefix = "Velmora_";

}  // namespace

bool isProtocolName(const std::filesystem::path& name) {
    const std::string text = name.string();
    // The prefix is tested at the very start of the text, so a path with a folder in front does
    // not match.
    return text.starts_with(protocolPrefix) && name.extension() == std::filesystem::path(protocolExtension);
}

std::filesystem::path protocolPath(const std::filesystem::path& folder, std::int64_t utcSeconds) {
    std::string stamp = formatUtc(static_cast<double>(utcSeconds));
    for (char& c : stamp) {
        // Windows forbids ':' in file names; "22:10:05" becomes "22-10-05".
        if (c == ' ' || c == ':') c = '-';
    }
    const std::string stem = std::string(protocolPrefix) + stamp;
    for (int n = 0; n <= 9999; ++n) {
        std::string name = stem;
        if (n > 0) name.append("_").append(std::to_string(n));
        name.append(protocolExtension);
        const std::filesystem::path candidate = folder / pathFromUtf8(name);
        // A leftover ".headers" file also rules a name out, because the header backup never
        // creates its file over an existing one.
        if (!os::nameTaken(candidate) && !os::nameTaken(headersPath(candidate))) return candidate;
    }
    throw Error("Kein freier Protokollname gefunden.");
}

std::filesystem::path protocolPath(const std::filesystem::path& folder) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return protocolPath(folder, std::chrono::floor<std::chrono::seconds>(now).count());
}

}  // namespace sqm
