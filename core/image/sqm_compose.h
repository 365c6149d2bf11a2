// The image with the SQM card in its own header, composed without writing the image: the new
// header span when it takes the old one's blocks (written in place), else a whole new file
// beside the image (atomically replacing it).
#pragma once

#include "fits/sqm_header.h"
#include "fits/sqm_writer.h"
