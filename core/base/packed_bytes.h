// Bytes kept for later in a smaller form: a preview holds the raw primary header of every
// image until apply backs it up, and a night of a hundred thousand images would otherwise
// hold most of its memory in the blanks of 80-character cards.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sqm {

// A byte string held deflated (zlib). unpack() gives back exactly the bytes it was made from.
class PackedBytes {
public:
    PackedBytes() = default;
    explicit PackedBytes(std::string_view bytes);

    // The original bytes. Throws sqm::Error should the packed form ever not inflate to them.
    std::string unpack() const;
    bool empty() const noexcept { return size_ == 0; }
    // Length of the original bytes.
    std::size_t size() const noexcept { return size_; }
    // Bytes held for them.
    std::size_t packedSize() const noexcept { return packed_.size(); }

    // Equal packed forms mean equal bytes: deflating the same bytes gives the same form.
    friend bool operator==(const PackedBytes&, const PackedBytes&) = default;

private:
    std::string packed_;
    std::size_t size_ = 0;
};

}  // namespace sqm
