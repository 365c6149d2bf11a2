// A small, bounded reader of the XML an XISF header holds: elements, their attributes and the
// character data directly inside them, with the byte offsets a text edit needs. It checks that
// the text is well-formed UTF-8 XML, and refuses what an XISF header never needs and what could
// make a reader run away: a DOCTYPE (and with it every entity declaration), references to
// entities other than XML's five, deep nesting and more elements than any header holds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sqm {

struct XmlAttribute {
    std::string name;   // as written, prefix included
    std::string value;  // references resolved
    std::size_t valueBegin = 0;  // the value as written, between its quotes: offsets in the XML
    std::size_t valueEnd = 0;
};

struct XmlElement {
    static constexpr std::size_t noParent = static_cast<std::size_t>(-1);

    std::string name;  // as written, prefix included
    std::vector<XmlAttribute> attributes;
    std::size_t parent = noParent;  // index of the enclosing element
    std::size_t begin = 0;          // offset of the start tag's "<"
    std::size_t startTagEnd = 0;    // offset behind the start tag's ">"
    std::size_t end = 0;            // offset behind the element (its end tag, or the empty tag)
    bool empty = false;             // written as one empty-element tag "<x .../>"
    std::string text;               // character data directly inside, references resolved

    // The name without its namespace prefix.
    std::string_view localName() const;
    // The attribute's value; nullptr when the element has none of that name.
    const std::string* attribute(std::string_view attributeName) const;
};

// The elements of the document in document order (the root first). Throws sqm::Error with a
// German message when the text is not a well-formed document or breaks the bounds above.
std::vector<XmlElement> scanXml(std::string_view xml);

}  // namespace sqm
