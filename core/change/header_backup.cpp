/*
 * Keeps the original image headers in a side file, so that a header changed by an apply run can be
 * put back. Each append adds one self-describing record and returns its offset, which the caller
 * must keep together with the payload hash, because reading a record back needs both. Reading
 * checks the record step by step before handing out the header. A restore then builds a temporary
 * image from that header and the data now on disk, and leaves the replacement of the image to the
 * caller.
 */
#include "change/header_backup.h"

#include <array>
#include <cstring>
#include <utility>

#include "base/error.h"
#include "base/hash.h"
#include "files/hashed_copy.h"
#include "image/image_header.h"
#include "platform/platform.h"

namespace sqm {

namespace {

constexpr char fileMagic[8] = {'V', 'E', 'L', 'M', 'O', 'H', '1', '\n'};
constexpr char recordMagic[8] = {'H', 'E', 'A', 'D', 'E', 'R', '1', '\n'};
constexpr std::uint64_t fileMagicSize = sizeof fileMagic;
// 8 bytes of magic and three 8-byte numbers: header length at 8, payload hash at 16, header
// checksum at 24.
constexpr std::uint64_t recordHeadSize = 32;

const char* const notSaved = "Datei konnte nicht dauerhaft gesichert werden.";

// Least significant byte first whatever the host's order: 2880 (0x0B40) is stored as 40 0B and six
// zero bytes.
void putLittleEndian(char* out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFFu);
}

// Takes unsigned bytes because a negative plain char would be sign-extended and overwrite the
// higher bits in the OR.
std::uint64_t getLittleEndian(const unsigned char* in) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | in[i];
    return value;
}

}  // namespace

// Swaps only the extension, so run.csv leads to run.headers. Reading derives the path this way, so
// appending must have used the same one.
std::filesystem::path headersPath(const std::filesystem::path& protocolPath) {
    std::filesystem::path path = protocolPath;
    path.replace_extension(".headers");
    return path;
}

HeaderBackup::HeaderBackup(std::filesystem::path path) : path_(std::move(path)) {}

// The file is created by the first append, so a run that saves no header leaves none behind.
std::uint64_t HeaderBackup::append(const std::string& header, std::uint64_t payloadHash) {
    if (!file_) {
        auto created = std::make_unique<DurableFile>(path_, true);
        created->writeAll(fileMagic, sizeof fileMagic);
        try {
            created->flush();
        } catch (const std::exception&) {
            throw Error(notSaved);
        }
        // Set only once the magic is flushed; after a failure the next append starts again with
        // the creation.
        file_ = std::move(created);
    }

    // The size before writing is where the record begins: 8 for the first, and 8 + 32 + 2880 =
    // 2920 for the next if the first header had 2880 bytes.
    std::uint64_t offset = 0;
    try {
        offset = file_->file().size();
    } catch (const os::OsError&) {
        throw Error(notSaved);
    }
    char head[recordHeadSize];
    std::memcpy(head, recordMagic, sizeof recordMagic);
    putLittleEndian(head + 8, header.size());
    putLittleEndian(head + 16, payloadHash);
    putLittleEndian(head + 24, fnv1a(header));
    file_->writeAll(head, sizeof head);
    file_->writeAll(header.data(), header.size());
    try {
        // The offset may be journalled as soon as it is returned, so the record must be durable by
        // then.
        file_->flush();
    } catch (const std::exception&) {
        throw Error(notSaved);
    }
    return offset;
}

std::string readHeaderBackup(const std::filesystem::path& protocolPath, std::uint64_t offset,
                             std::uint64_t expectedPayloadHash) {
    const std::filesystem::path path = headersPath(protocolPath);
    if (os::linkStatus(path).kind != os::PathStatus::Kind::regular) {
        throw Error("Die zugehoerige .headers-Sicherung fehlt.");
    }

    os::File file;
    std::uint64_t fileSize = 0;
    char magic[8] = {};
    std::size_t magicRead = 0;
    try {
        file = os::File::openRead(path);
        fileSize = file.size();
        magicRead = file.readFully(magic, sizeof magic);
    } catch (const os::OsError&) {
        magicRead = 0;
    }
    // An offset below 8 would point into the file's own magic. One equal to the file size passes
    // here and fails below, where no record head can be read.
    if (magicRead != sizeof magic || std::memcmp(magic, fileMagic, sizeof magic) != 0 ||
        offset < fileMagicSize || fileSize < offset) {
        throw Error("Ungueltige Header-Sicherung.");
    }

    unsigned char head[recordHeadSize] = {};
    std::size_t got = 0;
    try {
        file.seek(offset);
        got = file.readFully(head, sizeof head);
    } catch (const os::OsError&) {
        got = 0;
    }
    if (got < sizeof recordMagic || std::memcmp(head, recordMagic, sizeof recordMagic) != 0) {
        throw Error("Header-Sicherungsposition ungueltig.");
    }
    if (got < recordHeadSize) throw Error("Header-Sicherung ist unvollstaendig.");

    // The length is checked against the limit and the bytes left before it sizes the string, so a
    // damaged number cannot cause a huge allocation. The payload hash ties the record to the
    // change being undone.
    const std::uint64_t length = getLittleEndian(head + 8);
    const std::uint64_t storedPayloadHash = getLittleEndian(head + 16);
    const std::uint64_t checksum = getLittleEndian(head + 24);
    const std::uint64_t dataStart = offset + recordHeadSize;
    const std::uint64_t remaining = fileSize >= dataStart ? fileSize - dataStart : 0;
    if (length < 1 || length > maxImageHeaderBytes || storedPayloadHash != expectedPayloadHash || remaining < length) {
        throw Error("Header-Sicherung ist beschaedigt.");
    }

    std::string header(static_cast<std::size_t>(length), '\0');
    bool complete = false;
    try {
        // Needs no seek: reading the head left the position at the first header byte.
        complete = file.readFully(header.data(), header.size()) == header.size();
    } catch (const os::OsError&) {
        complete = false;
    }
    // Told only by the record's bytes: a FITS span is whole blocks, an XISF span ends at its block.
    if (complete && !plausibleSpanLength(header, length)) throw Error("Header-Sicherung ist beschaedigt.");
    if (!complete || fnv1a(header) != checksum) throw Error("Header-Sicherung hat eine falsche Pruefsumme.");
    if (imageHeaderLength(header) != length) {
        throw Error("Header-Sicherung hat eine falsche Pruefsumme.");
    }
    return header;
}

namespace {

// Everything behind the current header is copied unchanged and hashed on the same pass; the
// restore is refused unless that hash is the one taken when the header was replaced.
void writeRestoredImage(DurableFile& out, const std::filesystem::path& image, const std::string& header,
                        std::uint64_t dataOffset, std::uint64_t dataLength, std::uint64_t payloadHash) {
    out.writeAll(header.data(), header.size());

    os::File in;
    try {
        in = os::File::openRead(image);
        in.seek(dataOffset);
    } catch (const os::OsError&) {
        throw Error("FITS-Datei nicht vollstaendig lesbar.");
    }
    std::uint64_t hash = fnvOffsetBasis;
    bool whole = false;
    try {
        whole = copyHashed(in, out, dataLength, hash);
    } catch (const os::OsError&) {
        whole = false;
    }
    if (!whole) throw Error("FITS-Datei nicht vollstaendig lesbar.");
    // Known only after all data has been copied; the throw makes prepareRestore discard the
    // finished temporary file.
    if (hash != payloadHash) {
        throw Error("Bilddaten oder weitere HDUs wurden veraendert; Header wird nicht zurueckgesetzt.");
    }
}

}  // namespace

void prepareRestore(PreparedHeader& out, const std::filesystem::path& image, const Stamp& current,
                    const Stamp& before, const std::string& header, std::uint64_t payloadHash) {
    try {
        // The data length is the current size less the current header, which may be longer than
        // the saved one: with 11520 bytes now, 5760 of them header, a saved 2880 gives 2880 + 5760
        // = 8640, which must equal the old size. The first comparison keeps the unsigned
        // subtraction from wrapping.
        const std::uint64_t currentHeaderLength = readImageHeader(image).size();
        // The restored file must have exactly the length the image had before apply.
        if (current.size < currentHeaderLength ||
            header.size() + (current.size - currentHeaderLength) != before.size) {
            throw Error("FITS-Laenge stimmt nicht mit der Sicherung ueberein.");
        }
        const std::uint64_t dataLength = current.size - currentHeaderLength;
        out.writeTemporary(image, [&](DurableFile& file) {
            writeRestoredImage(file, image, header, currentHeaderLength, dataLength, payloadHash);
            // Set after the last write, which would move the time again; the stamp comparison
            // below relies on it.
            setModificationTime(file.file(), before.modified);
        });
        if (out.tempStamp != before) {
            throw Error("Wiederhergestellter Header stimmt nicht mit dem Original ueberein.");
        }
    } catch (...) {
        out.discard();
        throw;
    }
}

}  // namespace sqm
