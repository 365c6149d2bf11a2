// A path kept in a record for later: its text alone. std::filesystem::path also keeps a list of
// its elements, several hundred bytes for an image deep in a night's folders, and a preview of a
// hundred thousand images holds four paths per image. The elements are split again only where a
// path is used as one.
#pragma once

#include <concepts>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>

namespace sqm {

class StoredPath {
public:
    StoredPath() = default;
    StoredPath(const std::filesystem::path& path) : text_(path.native()) {}
    StoredPath(std::filesystem::path::string_type text) : text_(std::move(text)) {}
    // Narrow text as std::filesystem::path takes it (on Windows, too, where the stored text is wide).
    StoredPath(const char* text) : StoredPath(std::filesystem::path(text)) {}
    template <class Text>
        requires std::same_as<Text, std::string>
    StoredPath(const Text& text) : StoredPath(std::filesystem::path(text)) {}

    std::filesystem::path path() const { return text_; }
    operator std::filesystem::path() const { return text_; }

    const std::filesystem::path::string_type& native() const noexcept { return text_; }
    bool empty() const noexcept { return text_.empty(); }
    void clear() noexcept { text_.clear(); }

    // The parts of the path most callers want, as std::filesystem::path gives them.
    std::filesystem::path filename() const { return path().filename(); }
    std::filesystem::path parent_path() const { return path().parent_path(); }
    std::filesystem::path extension() const { return path().extension(); }
    std::filesystem::path stem() const { return path().stem(); }

    friend std::filesystem::path operator/(const StoredPath& left, const std::filesystem::path& right) {
        return left.path() / right;
    }
    // Equal as paths are equal, element by element.
    friend bool operator==(const StoredPath& left, const StoredPath& right) {
        return left.text_ == right.text_ || left.path() == right.path();
    }
    friend bool operator==(const StoredPath& left, const std::filesystem::path& right) {
        return left.text_ == right.native() || left.path() == right;
    }

    // As std::filesystem::path writes itself, so test failures print a path the same way.
    friend std::ostream& operator<<(std::ostream& out, const StoredPath& path) { return out << path.path(); }

private:
    std::filesystem::path::string_type text_;
};

}  // namespace sqm
