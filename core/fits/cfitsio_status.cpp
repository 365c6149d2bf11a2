/*
 * Turns a CFITSIO status code into a thrown Error with a German message, with separate wordings
 * for the header stage and the pixel stage.
 */
#include "fits/cfitsio_status.h"

#include "base/error.h"

#include <fitsio.h>

#include <string>

namespace sqm {

void failOnHeader(int status) {
    if (status == NOT_IMAGE || status == BAD_HDU_NUM) throw Error("FITS-Datei enthaelt kein Bild.");
    throw Error("FITS-Header nicht lesbar (CFITSIO-Status " + std::to_string(status) + ").");
}

void failOnData(int status) {
    switch (status) {
        case END_OF_FILE:
            throw Error("FITS-Datei ist kuerzer, als ihr Header angibt.");
        case READ_ERROR:
            throw Error("Lesefehler in den Bilddaten der FITS-Datei.");
        case DATA_DECOMPRESSION_ERR:
            throw Error("Komprimierte FITS-Bilddaten sind beschaedigt.");
        // Codes without a wording of their own keep their number in the message, so the CFITSIO
        // cause can still be looked up.
        default:
            throw Error("FITS-Bilddaten nicht lesbar (CFITSIO-Status " + std::to_string(status) + ").");
    }
}

}  // namespace sqm
