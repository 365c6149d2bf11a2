#include "xisf/xml_check.h"

// The entity expansion limits below are declared only for an expat built with DTD support, as
// Debian's and the Windows build's are; without it the program does not link.
#ifndef XML_DTD
#define XML_DTD
#endif
#include <expat.h>

#include <memory>
#include <string>

#include "base/error.h"
#include "xisf/xisf_header.h"

namespace sqm {
namespace {

// Far above what any XISF writer nests, and what keeps expat's tag stack small.
constexpr int maxDepth = 64;

struct CheckState {
    XML_Parser parser = nullptr;
    std::string refusal;  // why a handler stopped the parser
    int depth = 0;
    bool rootSeen = false;
};

// Where the parser stands; headers written on one line make the column worth naming.
std::string position(XML_Parser parser) {
    return "Zeile " + std::to_string(XML_GetCurrentLineNumber(parser)) + ", Spalte " +
           std::to_string(XML_GetCurrentColumnNumber(parser) + 1);
}

void refuse(CheckState& state, const std::string& reason) {
    if (state.refusal.empty()) state.refusal = reason + " (" + position(state.parser) + ")";
    XML_StopParser(state.parser, XML_FALSE);
}

CheckState& stateOf(void* data) { return *static_cast<CheckState*>(data); }

void XMLCALL onStartDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    refuse(stateOf(data), "XISF-Header enthaelt eine DOCTYPE-Deklaration, die XISF nicht braucht; Entities werden "
                          "nicht aufgeloest");
}

void XMLCALL onEntityDecl(void* data, const XML_Char* name, int, const XML_Char*, int, const XML_Char*,
                          const XML_Char*, const XML_Char*, const XML_Char*) {
    refuse(stateOf(data), "XISF-Header deklariert die Entity '" + std::string(name) + "'");
}

void XMLCALL onSkippedEntity(void* data, const XML_Char* name, int) {
    refuse(stateOf(data), "XISF-Header verweist auf die Entity '" + std::string(name) + "'");
}

int XMLCALL onExternalEntity(XML_Parser parser, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
    refuse(stateOf(XML_GetUserData(parser)), "XISF-Header verweist auf eine externe Entity");
    return XML_STATUS_ERROR;
}

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char**) {
    CheckState& state = stateOf(data);
    if (state.depth == 0) {
        std::string_view local(name);
        if (const std::size_t colon = local.find(':'); colon != std::string_view::npos) local.remove_prefix(colon + 1);
        if (local != "xisf") {
            refuse(state, "XISF-Header: Wurzelelement ist <" + std::string(name) + "> statt <xisf>");
            return;
        }
        state.rootSeen = true;
    }
    if (++state.depth > maxDepth) refuse(state, "XISF-Header ist zu tief verschachtelt");
}

void XMLCALL onEnd(void* data, const XML_Char*) { --stateOf(data).depth; }

struct ParserFree {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

}  // namespace

void checkXisfXml(std::string_view xml) {
    while (!xml.empty() && xml.back() == '\0') xml.remove_suffix(1);
    if (xml.size() > maxXisfHeaderLength) {
        throw Error("XISF-Header ist unplausibel lang (" + std::to_string(xml.size()) + " Bytes).");
    }
    // UTF-8 whatever the declaration says: XISF headers are UTF-8, and the reader refuses others.
    const std::unique_ptr<XML_ParserStruct, ParserFree> owned(XML_ParserCreate("UTF-8"));
    if (!owned) throw Error("XISF-Header laesst sich nicht pruefen: kein Speicher fuer den XML-Parser.");
    CheckState state;
    state.parser = owned.get();
    XML_Parser parser = owned.get();
    XML_SetUserData(parser, &state);
    XML_SetStartDoctypeDeclHandler(parser, onStartDoctype);
    XML_SetEntityDeclHandler(parser, onEntityDecl);
    XML_SetSkippedEntityHandler(parser, onSkippedEntity);
    XML_SetExternalEntityRefHandler(parser, onExternalEntity);
    XML_SetElementHandler(parser, onStart, onEnd);
    // No external DTD or parameter entity is ever read, and should an entity slip through, its
    // expansion may not outgrow the document by much.
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser, 2.0f);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(parser, 64 * 1024);

    const XML_Status status = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE);
    if (!state.refusal.empty()) throw Error(state.refusal + ".");
    if (status != XML_STATUS_OK) {
        const XML_Error code = XML_GetErrorCode(parser);
        const XML_LChar* reason = XML_ErrorString(code);
        throw Error("XISF-Header ist kein gueltiges XML (XML-Parser: " + std::string(reason ? reason : "unbekannter Fehler") +
                    ", " + position(parser) + ").");
    }
    if (!state.rootSeen) throw Error("XISF-Header: Wurzelelement <xisf> fehlt.");
}

}  // namespace sqm
