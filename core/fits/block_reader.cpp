/*
 * Serves each block from the first source that holds it whole: the known start, then the buffer of
 * the last request, then the file. The handle is opened on demand through file(), so a reader
 * given a known start may never open it.
 */
#include "fits/block_reader.h"

#include "base/error.h"

#include <utility>

namespace sqm {

FitsBlockReader::FitsBlockReader(const std::filesystem::path& path, std::string openFailure)
    : path_(path), openFailure_(std::move(openFailure)) {
    file();
}

FitsBlockReader::FitsBlockReader(const std::filesystem::path& path, KnownStart known, std::string openFailure)
    : path_(path), openFailure_(std::move(openFailure)), known_(known), fileSize_(known.fileSize) {}

os::File& FitsBlockReader::file() {
    if (!file_.isOpen()) {
        try {
            file_ = os::File::openRead(path_);
        } catch (const os::OsError&) {
            throw Error(openFailure_);
        }
    }
    return file_;
}

const char* FitsBlockReader::block(std::uint64_t offset) {
    if (known_ && offset <= known_->bytes.size() && known_->bytes.size() - offset >= fitsBlockSize) {
        return known_->bytes.data() + offset;
    }
    if (offset >= bufferOffset_ && offset - bufferOffset_ + fitsBlockSize <= bufferLength_) {
        return buffer_.data() + (offset - bufferOffset_);
    }
    os::File& source = file();
    // Four blocks (11520 bytes) are requested up to block offset 51840, where 51840 + 11520 =
    // 63360 still fits; from 54720 on, only one.
    const std::uint64_t wanted = offset + buffer_.size() <= readAheadLimit ? buffer_.size() : fitsBlockSize;
    bufferOffset_ = offset;
    // Emptied before the read, so that after a failure no old bytes pass for those at the new
    // offset.
    bufferLength_ = 0;
    try {
        // Requests that follow on from the last read need no seek.
        if (position_ != offset) source.seek(offset);
        bufferLength_ = source.readFully(buffer_.data(), static_cast<std::size_t>(wanted));
        position_ = offset + bufferLength_;
    } catch (const os::OsError&) {
        position_ = ~std::uint64_t{0};  // unknown after a failed request
        return nullptr;
    }
    return bufferLength_ >= fitsBlockSize ? buffer_.data() : nullptr;
}

std::uint64_t FitsBlockReader::fileSize() {
    if (!fileSize_) fileSize_ = file().status().size;
    return *fileSize_;
}

}  // namespace sqm
