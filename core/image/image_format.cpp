/*
 * Decides the format by name first, then by the bytes already in memory, and opens the file only
 * when those cannot settle it.
 */
#include "image/image_format.h"

#include <string>

#include "base/utf8.h"
#include "image/image_names.h"
#include "platform/platform.h"
#include "xisf/xisf_header.h"

namespace sqm {

bool isXisfImage(const std::filesystem::path& path, const KnownStart& known) {
    if (asciiLower(imageExtension(toUtf8(path.filename()))) == ".xisf") return true;
    // A file shorter than the signature but known whole is settled here too, without being opened.
    if (known.bytes.size() >= xisfSignature.size() || (!known.bytes.empty() && known.fileSize == known.bytes.size())) {
        return isXisf(known.bytes);
    }
    try {
        os::File file = os::File::openRead(path);
        std::string start(xisfSignature.size(), '\0');
        start.resize(file.readFully(start.data(), start.size()));
        return isXisf(start);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace sqm
