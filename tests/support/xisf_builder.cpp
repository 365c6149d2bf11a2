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

std::string xml(const XisfSpec& spec, std::size_t imagePosition, std::size_t thumbnailPosition) {
    const std::string data = pixels();
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<xisf version=\"1.0\" xmlns=\"http://www.pixinsight.com/xisf\">\n"
                       "<Image geometry=\"32:24:1\" sampleFormat=\"UInt16\" colorSpace=\"Gray\" location=\"attachment:" +
                       std::to_string(imagePosition) + ":" + std::to_string(data.size()) + "\"" + spec.imageAttributes +
                       ">\n";
    for (const auto& [name, value] : spec.keywords) {
        text += "<FITSKeyword name=\"" + name + "\" value=\"" + value + "\" comment=\"\"/>\n";
    }
    for (const auto& [id, value] : spec.properties) {
        text += "<Property id=\"" + id + "\" type=\"String\" value=\"" + value + "\"/>\n";
    }
    if (spec.thumbnail) {
        text += "<Thumbnail geometry=\"8:6:1\" sampleFormat=\"UInt8\" colorSpace=\"Gray\" location=\"attachment:" +
                std::to_string(thumbnailPosition) + ":48\"/>\n";
    }
    text += "</Image>\n" + spec.extraXml + "<Metadata><Property id=\"XISF:CreatorApplication\" type=\"String\">"
                                           "Velmora tests</Property></Metadata>\n</xisf>";
    return text;
}

}  // namespace

std::string xisfFile(const XisfSpec& spec) {
    const std::string data = pixels();
    // The positions are digits in the XML, so its length depends on them: lay out until stable.
    std::size_t imagePosition = 0;
    std::size_t thumbnailPosition = 0;
    std::string header;
    for (int round = 0; round < 4; ++round) {
        header = xml(spec, imagePosition, thumbnailPosition);
        imagePosition = blockPosition(spec.layout, 16 + header.size());
        thumbnailPosition = spec.layout == XisfLayout::Tight ? imagePosition + data.size()
                                                             : blockPosition(spec.layout, imagePosition + data.size());
    }
    header = xml(spec, imagePosition, thumbnailPosition);
    std::string file = "XISF0100";
    for (int i = 0; i < 4; ++i) file += static_cast<char>((header.size() >> (8 * i)) & 0xFF);
    file += std::string(4, '\0');
    file += header;
    file.resize(imagePosition, '\0');
    file += data;
    if (spec.thumbnail) {
        file.resize(thumbnailPosition, '\0');
        for (int i = 0; i < 48; ++i) file += static_cast<char>(i * 5);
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
