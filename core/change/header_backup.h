// The header backup: a binary side file of the undo protocol that keeps every original FITS
// primary header that apply replaced, and the restore that puts one back.
//
// Layout (integers unsigned 64-bit little-endian): the file magic "VELMOH1\n", then records
// one after the other: record magic "HEADER1\n", header length L, payload hash (FNV-1a of all
// bytes behind the primary header), checksum (FNV-1a of the header), the L header bytes.
// Records are found only through the offsets the protocol stores.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "files/durable_file.h"
#include "files/prepared_header.h"
#include "files/stamp.h"

namespace sqm {

// The protocol path with its extension replaced by ".headers".
std::filesystem::path headersPath(const std::filesystem::path& protocolPath);

// Appends records to the backup of one apply run. The file is created on the first append
// (never over an existing one) and kept open until the object goes away.
class HeaderBackup {
public:
    explicit HeaderBackup(std::filesystem::path path);

    // Stores one original primary header with the payload hash of its image; returns the
    // record's offset once the record is on stable storage.
    std::uint64_t append(const std::string& header, std::uint64_t payloadHash);

    const std::filesystem::path& path() const noexcept { return path_; }
    void close() noexcept { file_.reset(); }

private:
    std::filesystem::path path_;
    std::unique_ptr<DurableFile> file_;
};

// The header stored at offset in the backup beside protocolPath, after checking the record's
// magic, length, payload hash (must equal expectedPayloadHash) and checksum, and that the bytes
// form one complete FITS primary header of exactly that length.
std::string readHeaderBackup(const std::filesystem::path& protocolPath, std::uint64_t offset,
                             std::uint64_t expectedPayloadHash);

// Prepares, beside image, the file as it was before apply: the backed-up header followed by the
// image's current bytes behind its header, with the modification time of before. Refuses when
// the data behind the header does not hash to payloadHash, or when the result's stamp is not
// before. current is the image's stamp now (the caller commits with it). On failure nothing is
// left prepared and no temporary file remains.
void prepareRestore(PreparedHeader& out, const std::filesystem::path& image, const Stamp& current,
                    const Stamp& before, const std::string& header, std::uint64_t payloadHash);

}  // namespace sqm
