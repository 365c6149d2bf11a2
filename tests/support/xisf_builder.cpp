#include "support/xisf_builder.h"

#include <cstdint>

namespace sqm::test {
namespace {

constexpr std::size_t width = 32;
constexpr std::size_t height = 24;

std::string pixels() {
    std::string bytes;
    for (std::size_t i = 0; i < width * height; ++i) {
        const auto value = static_cast<std::uint16_t>(1000 + (i * 37) % 4000);
        bytes += static_cast<char>(value & 0xFF);
        bytes += static_cast<char>(value >> 8);
    }
    return bytes;
}

std::size_t roundUp(std::size_t value, std::size_t multiple) { return (value + multiple - 1) / multiple * multiple; }

std::size_t blockPosition(XisfLayout layout, std::size_t headerEnd) {
    switch (layout) {
        case XisfLayout::Nina: return roundUp(headerEnd + 256, 1024);
        case XisfLayout::PixInsight: return roundUp(headerEnd, 4096);
        case XisfLayout::Indigo: return roundUp(headerEnd, 2880);
        case XisfLayout::Tight: break;
    }
    return headerEnd;
}

constexpr std::size_t thumbnailSize = 48;
constexpr std::size_t iccSize = 300;

struct Positions {
    std::size_t image = 0;
    std::size_t thumbnail = 0;
    std::size_t icc = 0;
};

std::string xml(const XisfSpec& spec, const Positions& at, std::size_t padding) {
    const std::string data = pixels();
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<xisf version=\"1.0\" xmlns=\"http://www.pixinsight.com/xisf\">\n"
                       "<Image geometry=\"32:24:1\" sampleFormat=\"UInt16\" colorSpace=\"Gray\" location=\"attachment:" +
                       std::to_string(at.image) + ":" + std::to_string(data.size()) + "\"" + spec.imageAttributes +
                       ">\n";
    for (const auto& [name, value] : spec.keywords) {
        text += "<FITSKeyword name=\"" + name + "\" value=\"" + value + "\" comment=\"\"/>\n";
    }
    for (const auto& [id, value] : spec.properties) {
        text += "<Property id=\"" + id + "\" type=\"String\" value=\"" + value + "\"/>\n";
    }
    if (spec.thumbnail) {
        text += "<Thumbnail geometry=\"8:6:1\" sampleFormat=\"UInt8\" colorSpace=\"Gray\" location=\"attachment:" +
                std::to_string(at.thumbnail) + ":" + std::to_string(thumbnailSize) + "\"/>\n";
    }
    if (spec.iccProfile) {
        text += "<ICCProfile location=\"attachment:" + std::to_string(at.icc) + ":" + std::to_string(iccSize) + "\"/>\n";
    }
    text += "</Image>\n" + spec.extraXml + "<Metadata><Property id=\"XISF:CreatorApplication\" type=\"String\">"
                                           "Velmora tests</Property></Metadata>\n";
    if (padding > 0) text += "<!--" + std::string(padding - 7, ' ') + "-->";
    return text + "</xisf>";
}

// The blocks laid out behind a header that ends at headerEnd.
Positions layOut(const XisfSpec& spec, std::size_t headerEnd) {
    const bool tight = spec.layout == XisfLayout::Tight;
    Positions at;
    at.image = blockPosition(spec.layout, headerEnd);
    std::size_t end = at.image + pixels().size();
    if (spec.thumbnail) {
        at.thumbnail = tight ? end : blockPosition(spec.layout, end);
        end = at.thumbnail + thumbnailSize;
    }
    if (spec.iccProfile) at.icc = tight ? end : blockPosition(spec.layout, end);
    return at;
}

}  // namespace

std::string xisfFile(const XisfSpec& spec) {
    const std::string data = pixels();
    // Room for the padding comment ("<!--" and "-->") besides what is to be left.
    const std::size_t reserve = spec.roomLeft ? *spec.roomLeft + 7 : 0;
    // The positions are digits in the XML, so its length depends on them: lay out until stable.
    Positions at;
    std::string header;
    for (int round = 0; round < 4; ++round) {
        header = xml(spec, at, 0);
        at = layOut(spec, 16 + header.size() + reserve);
    }
    header = xml(spec, at, 0);
    if (spec.roomLeft) header = xml(spec, at, at.image - 16 - header.size() - *spec.roomLeft);
    std::string file = "XISF0100";
    for (int i = 0; i < 4; ++i) file += static_cast<char>((header.size() >> (8 * i)) & 0xFF);
    file += std::string(4, '\0');
    file += header;
    file.resize(at.image, '\0');
    file += data;
    if (spec.thumbnail) {
        file.resize(at.thumbnail, '\0');
        for (std::size_t i = 0; i < thumbnailSize; ++i) file += static_cast<char>(i * 5);
    }
    if (spec.iccProfile) {
        file.resize(at.icc, '\0');
        for (std::size_t i = 0; i < iccSize; ++i) file += static_cast<char>(255 - i % 251);
    }
    return file;
}

std::string xisfXml(const std::string& file) {
    std::size_t length = 0;
    for (int i = 3; i >= 0; --i) length = (length << 8) | static_cast<unsigned char>(file[8 + static_cast<std::size_t>(i)]);
    return file.substr(16, length);
}

std::string xisfKeywordValue(const std::string& file, const std::string& name) {
    const std::string text = xisfXml(file);
    const std::string opening = "<FITSKeyword name=\"" + name + "\" value=\"";
    const std::size_t at = text.find(opening);
    if (at == std::string::npos) return {};
    const std::size_t from = at + opening.size();
    return text.substr(from, text.find('"', from) - from);
}

}  // namespace sqm::test
