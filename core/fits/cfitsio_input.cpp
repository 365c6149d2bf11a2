#include "fits/cfitsio_input.h"

#include "platform/platform.h"

#include <fitsio.h>
// The driver interface is declared without C linkage of its own.
extern "C" {
#include <fitsio2.h>
}

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>

namespace sqm {

struct CfitsioInput::Slot {
    int handle = 0;
    os::File file;
    std::uint64_t size = 0;
    std::uint64_t position = 0;
    std::uint64_t bytesRead = 0;
    std::uint64_t readLimit = std::numeric_limits<std::uint64_t>::max();  // in bytesRead
    std::uint64_t endLimit = std::numeric_limits<std::uint64_t>::max();   // an offset
    std::uint64_t readEnd = 0;
    bool limitReached = false;
};

namespace {

// CFITSIO's driver functions know a file only by an int handle; the handle is the number in the
// file's url. Each slot is used by the one thread that opened its CFITSIO file; the register
// itself is shared.
constexpr const char* urlPrefix = "velmora://";

struct Register {
    std::mutex mutex;
    std::map<int, CfitsioInput::Slot*> slots;
    int next = 1;
};

Register& slotRegister() {
    static Register instance;
    return instance;
}

CfitsioInput::Slot* slotOf(int handle) {
    Register& reg = slotRegister();
    std::lock_guard lock(reg.mutex);
    const auto found = reg.slots.find(handle);
    return found == reg.slots.end() ? nullptr : found->second;
}

int driverInit() { return 0; }
int driverShutdown() { return 0; }
int driverSetOptions(int) { return 0; }
int driverGetOptions(int* options) {
    *options = 0;
    return 0;
}
int driverGetVersion(int* version) {
    *version = 1;
    return 0;
}

int driverOpen(char* name, int mode, int* handle) {
    if (mode != READONLY) return FILE_NOT_OPENED;
    char* end = nullptr;
    const long number = std::strtol(name, &end, 10);
    if (end == name || *end != '\0' || number <= 0 || number > std::numeric_limits<int>::max()) return FILE_NOT_OPENED;
    if (slotOf(static_cast<int>(number)) == nullptr) return FILE_NOT_OPENED;
    *handle = static_cast<int>(number);
    return 0;
}

// The file stays open: it belongs to its CfitsioInput.
int driverClose(int) { return 0; }

int driverSize(int handle, LONGLONG* size) {
    const CfitsioInput::Slot* slot = slotOf(handle);
    if (slot == nullptr) return READ_ERROR;
    *size = static_cast<LONGLONG>(slot->size);
    return 0;
}

int driverSeek(int handle, LONGLONG offset) {
    CfitsioInput::Slot* slot = slotOf(handle);
    if (slot == nullptr || offset < 0) return SEEK_ERROR;
    slot->position = static_cast<std::uint64_t>(offset);
    return 0;
}

// Reads exactly `length` bytes at the position, or fails: never past the end of the file, never
// beyond the limit.
int driverRead(int handle, void* buffer, long length) {
    CfitsioInput::Slot* slot = slotOf(handle);
    if (slot == nullptr || length < 0) return READ_ERROR;
    const auto wanted = static_cast<std::uint64_t>(length);
    if (slot->position > slot->size || wanted > slot->size - slot->position) return END_OF_FILE;
    if (slot->position + wanted > slot->endLimit) return READ_ERROR;
    if (wanted > slot->readLimit - std::min(slot->readLimit, slot->bytesRead)) {
        slot->limitReached = true;
        return READ_ERROR;
    }
    try {
        slot->file.seek(slot->position);
        if (slot->file.readFully(buffer, static_cast<std::size_t>(wanted)) != wanted) return END_OF_FILE;
    } catch (const os::OsError&) {
        return READ_ERROR;
    }
    slot->position += wanted;
    slot->bytesRead += wanted;
    slot->readEnd = std::max(slot->readEnd, slot->position);
    return 0;
}

int driverFlush(int) { return 0; }

}  // namespace

// CFITSIO's own drivers are set up first, since registering is what its initialisation does and
// it refuses a second one; ours follows within the same once.
void prepareCfitsio() {
    static std::once_flag once;
    std::call_once(once, [] {
        fits_init_cfitsio();
        fits_register_driver(const_cast<char*>(urlPrefix), driverInit, driverShutdown, driverSetOptions,
                             driverGetOptions, driverGetVersion, nullptr, driverOpen, nullptr, nullptr, driverClose,
                             nullptr, driverSize, driverFlush, driverSeek, driverRead, nullptr);
    });
}

CfitsioInput::CfitsioInput(const std::filesystem::path& path) : slot_(std::make_unique<Slot>()) {
    prepareCfitsio();
    slot_->file = os::File::openRead(path);
    slot_->size = slot_->file.size();
    Register& reg = slotRegister();
    std::lock_guard lock(reg.mutex);
    // A handle still in use is never given again, even after the numbers ran out once.
    while (reg.slots.count(reg.next) != 0 || reg.next <= 0) {
        reg.next = reg.next == std::numeric_limits<int>::max() ? 1 : reg.next + 1;
    }
    slot_->handle = reg.next;
    reg.slots[slot_->handle] = slot_.get();
    reg.next = reg.next == std::numeric_limits<int>::max() ? 1 : reg.next + 1;
    url_ = std::string(urlPrefix) + std::to_string(slot_->handle);
}

CfitsioInput::~CfitsioInput() {
    Register& reg = slotRegister();
    std::lock_guard lock(reg.mutex);
    reg.slots.erase(slot_->handle);
}

void CfitsioInput::limitFurtherReads(std::uint64_t bytes, std::uint64_t end) noexcept {
    slot_->readLimit = slot_->bytesRead + std::min(bytes, std::numeric_limits<std::uint64_t>::max() - slot_->bytesRead);
    slot_->endLimit = end;
}

bool CfitsioInput::limitReached() const noexcept { return slot_->limitReached; }

std::uint64_t CfitsioInput::bytesRead() const noexcept { return slot_->bytesRead; }

std::uint64_t CfitsioInput::size() const noexcept { return slot_->size; }

std::uint64_t CfitsioInput::readEnd() const noexcept { return slot_->readEnd; }

}  // namespace sqm
