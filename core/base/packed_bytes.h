// Bytes kept for later in a smaller form: a preview holds the raw primary header of every
// image until apply backs it up, and a night of a hundred thousand images would otherwise
// hold most of its memory in the blanks of 80-character cards.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace sqm {

// A byte string held deflated (zlib). unpack() gives back exactly the bytes it was made from.
class PackedBytes {
public:
    // Bytes that others much like them are packed against (a preset dictionary): the headers of
    // one folder's images differ in a few values, so each packed against the folder's first
    // takes a few hundred bytes where alone it takes one or two thousand. Kept two ways: plain
    // here, so that packing against it costs no unpacking, and packed, shared by every
    // PackedBytes made with it, which unpack() needs. Read-only once made: readers on several
    // threads may pack against one.
    class Dictionary {
    public:
        explicit Dictionary(std::string_view bytes);

    private:
        friend class PackedBytes;
        std::string plain_;
        std::shared_ptr<const PackedBytes> packed_;
    };

    PackedBytes() = default;
    explicit PackedBytes(std::string_view bytes);
    // Packed against the dictionary; holds a share of its packed form, so unpack() needs nothing
    // else.
    PackedBytes(std::string_view bytes, const Dictionary& dictionary);

    // The original bytes. Throws sqm::Error should the packed form ever not inflate to them.
    std::string unpack() const;
    bool empty() const noexcept { return size_ == 0; }
    // Length of the original bytes.
    std::size_t size() const noexcept { return size_; }
    // Bytes held for them, not counting the dictionary they share with others.
    std::size_t packedSize() const noexcept { return packed_.size(); }

    // Equal packed forms against equal dictionaries mean equal bytes: deflating the same bytes
    // against the same dictionary gives the same form.
    friend bool operator==(const PackedBytes& left, const PackedBytes& right) noexcept;

private:
    std::string packed_;
    std::size_t size_ = 0;
    std::shared_ptr<const PackedBytes> dictionary_;  // null: packed alone
};

}  // namespace sqm
